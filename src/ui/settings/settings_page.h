#pragma once

#include <QMultiHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "core/app/app_context.h"
#include "ui/message_boxes.h"
#include "core/ini/ini_file.h"
#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"
#include "core/server/settings_reapply.h"
#include "ui/settings/settings_filter.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingRow;
class SettingsScrollArea;
class SettingsSection;
class StatTable;

// What sets the two settings pages apart.
struct SettingsPageKind {
    QString name;  // "game": the start of the names of the page's objects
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

// A settings tab: a search field and a "modified only" check box above a
// scroll area with one collapsible section per catalogue section and one row
// per option (the cells of per-stat tables in a table), above the save,
// reset, open and load buttons. The wheel anywhere over the page scrolls its
// rows.
//
// The search ("搜索设置", Ctrl+F while the page is shown) shows, as the operator types, only the rows whose
// label, key or description holds the text (search_form: any letter case and
// width), opening the sections that hold one and hiding the others; "仅显示已
// 修改" shows only the rows whose value is another setting than the default.
// With both cleared the sections are shown, open or closed, as before.
//
// Two rows of one key show one value: an edit of either is shown in both.
// A save is refused while a row's number is outside its range or a value
// holds a line break, in a box that names each.
//
// Children, by name with the kind's name in front ("game_..."):
// "_search", "_modified_only", "_no_match_label", "_scroll_area",
// "_scrollbar", "_content" (the sections' parent) and "_button_bar"; the
// buttons are "save_button", "reset_button", "open_button" and "load_button".
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // The scroll area stays empty until build_sections().
    SettingsPage(AppContext& context, MessageBoxes& boxes, SettingsPageKind kind, QWidget* parent = nullptr);

    // Builds the sections, collapsed, and their rows, which show `values`
    // (what the file holds) or, for a key it lacks, the default. Once only.
    void build_sections(const IniValueMap& values);
    // The same, the sections at once and their rows a few at a time, in the
    // turns of the UI thread's WorkInTurns, so that the window answers
    // meanwhile. Whatever needs the rows (showing the page, rows(), a save, a
    // search) has the rest built first.
    void build_sections_in_pieces(const IniValueMap& values);
    void finish_building();

    // Every row in building order: sections in catalogue order, options in
    // section order; a stat table's cells column by column.
    const std::vector<SettingRow*>& rows();
    // The key-to-value map a save hands to the writer; for a key that stands
    // twice, the later row decides.
    IniValueMap values();
    // Shows each value in the rows of its key; the other rows keep theirs.
    void load_values(const IniValueMap& values);

    // The four button actions. A save runs its writer off the UI thread and
    // reports on it when it is done; until then the save button is disabled
    // and a further save of this page does nothing. A load shows the server
    // copy's values and writes nothing: they reach the files with the next save.
    void save();
    void reset_to_defaults();
    void open_in_editor();
    void load_server_copy();

    // Told of every save, so that one made while the server runs reaches
    // the server copy again after the server has ended.
    void set_settings_reapply(SettingsReapply* reapply) { reapply_ = reapply; }

    // Scrolls the rows as a wheel turned by `delta` over them does.
    void scroll_by_wheel(int delta);

    // Narrows the rows as the search field and the check box say.
    void apply_filter();

signals:
    // A save has logged its lines and its box has been closed.
    void save_finished();
    // The last of the rows has been built.
    void rows_built();

protected:
    // Turns over the button bar, which does not scroll by itself.
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PendingSection {
        SettingsSection* section;
        std::size_t index;  // of the section on the page
        const CatalogueSection* catalogue_section;
        std::size_t next_option = 0;  // the first of its options without a row
    };

    // The next row, or stat table, in building order.
    void build_next_row();
    void add_row(SettingRow* row);
    void show_twins(const SettingRow* edited);
    bool refuse_invalid_values();
    void run_writer(const IniValueMap& values);
    void report_save(const IniSaveResult& result, const IniValueMap& values);

    AppContext& context_;
    MessageBoxes& boxes_;
    SettingsPageKind kind_;
    SettingsScrollArea* scroll_area_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
    QCheckBox* modified_only_check_ = nullptr;
    QLabel* no_match_label_ = nullptr;
    QPushButton* save_button_ = nullptr;
    std::vector<SettingRow*> rows_;
    QMultiHash<QString, SettingRow*> rows_by_key_;
    SettingsFilter filter_;
    std::deque<PendingSection> pending_;
    IniValueMap pending_values_;
    bool built_ = false;
    bool saving_ = false;
    QPointer<SettingsReapply> reapply_;
};
