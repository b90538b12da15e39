/*
 * Keeps a flat list of entries, each a single row or one line of a stat table, with its search
 * text prepared when it is added. apply() works out what matches, then hides entries, adjusts the
 * sections and shows entries, in that order. The section and table indexes held by the entries are
 * positions in order of adding.
 */
#include "ui/settings/settings_filter.h"

#include <algorithm>

#include "core/ini/setting_search.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_section.h"
#include "ui/settings/stat_table.h"

void SettingsFilter::add_section(SettingsSection* section) { sections_.push_back(section); }

void SettingsFilter::add_row(std::size_t section, SettingRow* row) {
    entries_.push_back({section, row, 0, -1, searched_text_of(row->option())});
}

void SettingsFilter::add_table(std::size_t section, StatTable* table) {
    tables_.push_back(table);
    for (int line = 0; line < table->line_count(); ++line) {
        QString searched;
        // The line break between cells keeps a search text from matching across the end of one
        // cell and the start of the next.
        for (const SettingRow* cell : table->line_cells(line))
            searched += searched_text_of(cell->option()) + QLatin1Char('\n');
        entries_.push_back({section, nullptr, tables_.size() - 1, line, searched});
    }
}

bool SettingsFilter::is_modified(const Entry& entry) const {
    if (entry.row) return entry.row->is_modified();
    // A table line counts as modified as soon as one of its cells is, so it is shown or hidden
    // whole.
    const auto& cells = tables_[entry.table]->line_cells(entry.line);
    return std::any_of(cells.begin(), cells.end(),
                       [](const SettingRow* cell) { return cell->is_modified(); });
}

void SettingsFilter::show_entries(const std::vector<bool>& entry_shown, const std::vector<bool>& table_shown,
                                  bool shown) {
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        // Each call handles one direction only: with entry_shown {true, false, true}, the call
        // with false touches entry 1 and the call with true touches entries 0 and 2.
        if (entry_shown[e] != shown) continue;
        const Entry& entry = entries_[e];
        if (entry.row) {
            entry.row->setVisible(shown);
        } else {
            tables_[entry.table]->set_line_shown(entry.line, shown);
        }
    }
    for (std::size_t t = 0; t < tables_.size(); ++t)
        if (table_shown[t] == shown) tables_[t]->setVisible(shown);
}

bool SettingsFilter::apply(const QString& text, bool modified_only) {
    // Text of spaces alone trims to an empty needle and so does not filter.
    const QString needle = search_form(text.trimmed());
    const bool filtering = !needle.isEmpty() || modified_only;
    // Recorded only when filtering starts; on a later keystroke the sections would already be in
    // the state the filter gave them.
    if (filtering && !filtering_) {
        expanded_before_.clear();
        for (const SettingsSection* section : sections_) expanded_before_.push_back(section->is_expanded());
    }

    std::vector<bool> entry_shown(entries_.size(), true);
    // While filtering, sections and tables start hidden and one matching entry brings them back;
    // otherwise everything starts shown and the loop below is skipped.
    std::vector<bool> section_shown(sections_.size(), !filtering);
    std::vector<bool> table_shown(tables_.size(), !filtering);
    for (std::size_t e = 0; e < entries_.size() && filtering; ++e) {
        const Entry& entry = entries_[e];
        entry_shown[e] =
            (needle.isEmpty() || entry.searched.contains(needle)) && (!modified_only || is_modified(entry));
        if (!entry_shown[e]) continue;
        section_shown[entry.section] = true;
        if (!entry.row) table_shown[entry.table] = true;
    }

    // Rows are hidden before their sections open and shown after the sections
    // have closed again: a row shown in a closed section costs next to
    // nothing, one shown in an open one is laid out and polished.
    show_entries(entry_shown, table_shown, false);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        SettingsSection* section = sections_[s];
        if (filtering) {
            section->setVisible(section_shown[s]);
            if (section_shown[s]) section->set_expanded(true);
        } else {
            // Uses the previous call's filtering_, which is therefore updated only after this
            // loop. The saved states are matched by index, so sections must be added before
            // filtering starts.
            if (filtering_) section->set_expanded(expanded_before_[s]);
            section->setVisible(true);
        }
    }
    show_entries(entry_shown, table_shown, true);
    filtering_ = filtering;
    return std::find(section_shown.begin(), section_shown.end(), true) != section_shown.end();
}
