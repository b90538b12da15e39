#pragma once

#include <QString>
#include <cstddef>
#include <vector>

class SettingRow;
class SettingsSection;
class StatTable;

// Which rows of a settings page a search and "仅显示已修改" leave on screen,
// and the sections around them: a row shows when its label, key or
// description holds the text (search_form) and, with modified_only, its
// value is another setting than its default; a stat table shows its lines
// that do, and itself while any does. A section shows, opened, while it holds
// a row shown, and is hidden otherwise. With no text and modified_only off
// every row and section shows again, each section open or closed as before
// the filtering began.
class SettingsFilter {
public:
    // Sections in page order; rows and tables added to the section of that index.
    void add_section(SettingsSection* section);
    void add_row(std::size_t section, SettingRow* row);
    void add_table(std::size_t section, StatTable* table);

    // Applies the filter; whether any row is shown (always when not filtering).
    bool apply(const QString& text, bool modified_only);

private:
    // A row of its own, or a line of a stat table.
    struct Entry {
        std::size_t section = 0;
        SettingRow* row = nullptr;
        std::size_t table = 0;  // in tables_, for a line
        int line = -1;
        QString searched;  // search_form of what the search looks through
    };
    bool is_modified(const Entry& entry) const;
    void show_entries(const std::vector<bool>& entry_shown, const std::vector<bool>& table_shown, bool shown);

    std::vector<SettingsSection*> sections_;
    std::vector<StatTable*> tables_;
    std::vector<Entry> entries_;
    bool filtering_ = false;
    std::vector<bool> expanded_before_;
};
