#pragma once

#include <QWidget>
#include <vector>

#include "core/ini/option_catalogue.h"

class QGridLayout;
class QLabel;
class SettingRow;

// The per-stat tables that stand together in a section, side by side: a line
// for each stat, named at its left, and a column for each table, titled at
// its top ("野生恐龙", "驯服恐龙", ...). Each cell is a compact SettingRow of
// its key; a table without a stat leaves that cell empty.
//
// Its object name is "stat_table"; the stat names are labels named
// "stat_name", the column titles labels named "column_title".
class StatTable : public QWidget {
    Q_OBJECT
public:
    // `cells`: the stat cells, in catalogue order, of one or more tables.
    explicit StatTable(const std::vector<const CatalogueOption*>& cells, QWidget* parent = nullptr);

    // Every cell, column by column, in the order of `cells`.
    const std::vector<SettingRow*>& cells() const { return cells_; }

    // The lines, one per stat index that any table has, in index order.
    int line_count() const { return static_cast<int>(lines_.size()); }
    const QString& line_name(int line) const { return lines_[static_cast<std::size_t>(line)].name; }
    const std::vector<SettingRow*>& line_cells(int line) const {
        return lines_[static_cast<std::size_t>(line)].cells;
    }
    void set_line_shown(int line, bool shown);

private:
    struct Line {
        QString name;
        QLabel* name_label = nullptr;
        std::vector<SettingRow*> cells;
    };
    std::vector<SettingRow*> cells_;
    std::vector<Line> lines_;
};
