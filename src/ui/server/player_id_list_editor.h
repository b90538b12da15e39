#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class MessageBoxes;
class QPlainTextEdit;
class QPushButton;
class ServerConsole;
class ServerSupervisor;
struct PathTable;
struct PlayerIdListSave;
enum class PlayerIdListSide;

// The server's two lists of players by ID.
enum class PlayerIdList { Admins, Whitelist };

// "管理员列表", "白名单": the editor's title, and what boxes call the list.
QString player_id_list_title(PlayerIdList list);
// The list's file in the server's install.
QString player_id_list_file(PlayerIdList list, const PathTable& paths);

// A list's file in a small window of its own, as its text was written. "保存"
// checks every line first: a bad one is told in a box and nothing is
// written. A save that fails is told with its reason. Either way the window
// stays open with the text as typed. A file changed meanwhile (by hand, or
// by the server, which adds to its whitelist itself) gets the operator's
// changes merged into it; where both changed the same ID's line, the
// operator chooses whose line stays, or cancels the save. A saved whitelist
// also reaches a running server at once: one RCON command per ID that the
// file gained or lost, sent and logged as the console sends and logs the
// operator's commands.
class PlayerIdListEditor : public QDialog {
    Q_OBJECT
public:
    PlayerIdListEditor(PlayerIdList list, QString path, const QString& text, MessageBoxes& boxes,
                       ServerSupervisor& supervisor, ServerConsole& console, QWidget* parent);

    // The text as the operator sees it: one line per line on screen.
    QString text() const;

    QPlainTextEdit* ids_edit = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;

    // Not while a save runs: its outcome must still reach the operator.
    void reject() override;

private:
    void save();
    void write(const QString& typed, std::optional<PlayerIdListSide> settle);
    void finish_save(const QString& typed, const PlayerIdListSave& result);

    PlayerIdList list_;
    QString path_;
    // The file's text as the editor read it: what the operator changed is told against it.
    QString loaded_;
    MessageBoxes& boxes_;
    ServerSupervisor& supervisor_;
    ServerConsole& console_;
    bool saving_ = false;
};

// Reads the list's file off the UI thread, then opens its editor over
// `parent`, window-modal (the call does not wait for it), deleted once
// closed. A file that cannot be read is told in an error box, and no editor
// opens that could save over it. `opened` is called with the editor, or
// with null when none opened.
void open_player_id_list_editor(PlayerIdList list, const QString& path, MessageBoxes& boxes,
                                ServerSupervisor& supervisor, ServerConsole& console, QWidget* parent,
                                std::function<void(PlayerIdListEditor*)> opened = {});
