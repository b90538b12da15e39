#pragma once

#include <QPointer>

#include <QObject>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/app/app_context.h"
#include "ui/settings/game_config_row.h"
#include "core/ini/ini_file.h"
#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"
#include "core/server/settings_reapply.h"

// What sets the two settings tabs apart.
struct SettingsEditorTabKind {
    const OptionCatalogue* catalogue;
    QString file_name;  // "Game.ini": used in the open and file-in-use texts
    QString subject;    // "游戏配置": the thing saved, in the save texts
    QString save_button_text;
    QString failure_text;
    QString reset_log_line;
    QString server_path;  // the server copy
    QString local_path;   // the working copy
    // The file's writer (write_game_ini, ...). It runs off the UI thread, so
    // it may touch nothing but the files and the log it is given.
    using Writer = std::function<IniSaveResult(const IniValueMap&, const PathTable&, const Log&)>;
    Writer writer;
    IniFileKind file;
};

// A settings tab's content: one collapsible section per catalogue section,
// one row per option, and the save, reset, open and load buttons. It lives as long
// as its button bar (its QObject parent).
class SettingsEditorTab : public QObject {
    Q_OBJECT
public:
    SettingsEditorTab(AppContext& context, SettingsEditorTabKind kind, const IniValueMap& values,
                      QWidget* content, QScrollArea* scroll_area, QWidget* button_bar);

    // The four button actions. A save runs its writer off the UI thread and
    // reports on it when it is done; until then the save button is disabled
    // and a further save of this tab does nothing. A load shows the server
    // copy's values in the rows of its keys (the other rows keep theirs) and
    // writes nothing: they reach the files with the next save.
    void save_config();
    void reset_config();
    void open_ini();
    void load_from_server_copy();

    // Every row in building order: sections in catalogue order, options in
    // section order.
    const std::vector<GameConfigRow*>& rows() const { return rows_; }
    // The key-to-value map a save hands to the writer; for a key that stands
    // twice, the later row decides.
    IniValueMap values_for_save() const;

    QPushButton* save_button = nullptr;
    QPushButton* reset_button = nullptr;
    QPushButton* open_button = nullptr;
    QPushButton* load_button = nullptr;

    // Told of every save, so that one made while the server runs reaches
    // the server copy again after the server has ended.
    void set_settings_reapply(SettingsReapply* reapply) { reapply_ = reapply; }

signals:
    // A save has logged its lines and its box has been closed.
    void save_finished();

private:
    void run_writer(const IniValueMap& values);
    void report_save(const IniSaveResult& result, const IniValueMap& values);

    AppContext& context_;
    SettingsEditorTabKind kind_;
    std::vector<GameConfigRow*> rows_;
    bool saving_ = false;
    QPointer<SettingsReapply> reapply_;
};
