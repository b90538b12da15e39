#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// A server's lists of players by their online-service ID (its admins, its
// whitelist): text files of one ID a line, which the server reads as it
// starts. Operators write a note after an ID behind "#", whole lines of
// comment and blank lines; the tool keeps all of that as written.

// 32 hexadecimal digits, in either letter case.
bool is_player_id(QStringView text);

// The IDs of a list's lines in order, as written. A good line is blank, a
// comment, or one ID with a note after it or none, spaces or tabs around it;
// a line ends at LF, CR LF or a lone CR.
struct PlayerIdLines {
    QStringList ids;
    int bad_line = 0;  // the first line that is not good, counted from 1; 0 when none
};
PlayerIdLines player_id_lines(const QString& text);

// "无效的玩家ID：第 N 行" for the text's first bad line; nothing when every line is good.
std::optional<QString> player_id_text_problem(const QString& text);

// A list file as an editor shows it: its lines joined by "\n", without a
// byte-order mark. A missing file reads as empty.
struct PlayerIdListRead {
    QString text;
    std::optional<QString> error;  // why a file that exists cannot be read
};
PlayerIdListRead read_player_id_list(const QString& path);

// The file's bytes for `text` (lines joined as read_player_id_list joins
// them) in place of `old_bytes`, the file as it is (empty: there is none):
// UTF-8 with the old file's byte-order mark if it had one, every line ending
// with its first LF or CR LF, with CR LF when it has none (as the INI writer
// adds lines). A file read and written back unchanged keeps every byte,
// unless its lines end in more than one way.
QByteArray player_id_list_bytes(const QString& text, const QByteArray& old_bytes);

// Whose line a save keeps where the operator and someone else (by hand, or
// the server itself) both changed one since the editor read the file.
enum class PlayerIdListSide { Edited, File };

// The operator's changes to `loaded` (what the editor read) as `edited`
// holds them, made to `current` (the file as it is now): the lines the
// operator took out go, those changed are changed, those added come in after
// the line they follow in `edited`, after what the file gained there too.
// Everything else of `current` stays as it is, the operator's reordering
// aside. Lines are matched by their ID in any letter case (the n-th line
// of an ID with the n-th); other lines by their text.
struct PlayerIdListMerge {
    QString text;
    // The IDs whose line both sides changed, each differently (changed or
    // taken out on one side, changed or added on the other), as written:
    // `settle` decided them; without it they are left as `current` has
    // them, and `text` is not to be written.
    QStringList conflicts;
};
PlayerIdListMerge merge_player_id_lists(const QString& loaded, const QString& edited, const QString& current,
                                        std::optional<PlayerIdListSide> settle = std::nullopt);

// Replaces the list file at `path` with `text`, atomically, creating its
// folder as needed. A text with a bad line, or a file there that cannot be
// read, is refused: the file stays as it was. Touches nothing but the file:
// it may run off the UI thread.
struct PlayerIdListSave {
    std::optional<QString> error;  // why nothing was written
    // The IDs that the list gained and lost against the file as it was,
    // compared in any letter case, each once: as `text` writes them and as
    // the old file wrote them. Lines of the old file that were not good count
    // for nothing.
    QStringList added;
    QStringList removed;
    // Nothing was written: these IDs' lines wait for the operator's choice
    // (see PlayerIdListMerge).
    QStringList conflicts;
};
PlayerIdListSave save_player_id_list(const QString& path, const QString& text);

// An editor's save: when the file is no longer what the editor read,
// `edited` is merged into it as it is now (merge_player_id_lists), and lines
// both sides changed are settled by `settle`; without it nothing is written
// and the save names them. A line of the file that is not good and that the
// merge would keep is refused.
struct PlayerIdListEdit {
    QString loaded;
    QString edited;
    std::optional<PlayerIdListSide> settle;
};
PlayerIdListSave save_player_id_list(const QString& path, const PlayerIdListEdit& edit);

// The RCON commands that put a saved whitelist's change into effect on the
// running server: the players gained may join, those lost may no longer.
// Nothing but a player ID ever stands in one.
QStringList whitelist_change_commands(const PlayerIdListSave& change);

// The lines of a list's text without their line breaks; an empty text is one empty line.
QStringList player_id_file_lines(const QString& text);
// The line's ID; an empty view for a blank line or a comment; nothing for a bad line.
std::optional<QStringView> player_id_of_line(QStringView line);
// The number of the first line of `current` that is not good and that
// `merged` keeps; 0 when there is none.
int first_bad_line_kept(const QString& current, const QString& merged);
