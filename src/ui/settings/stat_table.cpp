/*
 * Turns a flat list of stat options into one grid. The constructor first collects the distinct
 * tables and stat indexes, then looks up each option's column and line in them to place its cell.
 * Grid row 0 holds the column titles and grid column 0 the stat names, so a cell sits one further
 * each way than its line and table numbers. The lines kept from this let a whole row be hidden or
 * shown later.
 */
#include "ui/settings/stat_table.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <map>

#include "ui/settings/setting_row.h"

namespace {

// The same left edge as a row's label, so that the table lines up with the rows around it.
constexpr int LEFT_MARGIN = 10;
constexpr int NAME_CHARS = 20;

}  // namespace

StatTable::StatTable(const std::vector<const CatalogueOption*>& cells, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stat_table"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(LEFT_MARGIN, 4, 5, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);

    // Columns in the order their tables first appear; lines in index order.
    std::vector<QString> tables;
    std::map<int, QString> stat_names;
    for (const CatalogueOption* option : cells) {
        if (std::find(tables.begin(), tables.end(), option->stat_table) == tables.end())
            tables.push_back(option->stat_table);
        // emplace keeps the first name met for an index; the same index from a further table adds
        // no second line.
        stat_names.emplace(option->stat_index, option->stat_name);
    }
    std::map<int, int> line_of_index;
    for (const auto& [index, name] : stat_names) {
        line_of_index[index] = static_cast<int>(lines_.size());
        lines_.push_back({name, nullptr, {}});
    }

    const int name_width = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * NAME_CHARS;
    for (Line& line : lines_) {
        const int grid_row = 1 + static_cast<int>(&line - lines_.data());
        line.name_label = new QLabel(line.name, this);
        line.name_label->setObjectName(QStringLiteral("stat_name"));
        line.name_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line.name_label->setFixedWidth(name_width);
        grid->addWidget(line.name_label, grid_row, 0);
    }
    for (std::size_t column = 0; column < tables.size(); ++column) {
        // The search cannot fail, since `tables` was filled from these same cells. The table's
        // first option supplies the title and tooltip for the whole column.
        const CatalogueOption* first =
            *std::find_if(cells.begin(), cells.end(),
                          [&](const CatalogueOption* o) { return o->stat_table == tables[column]; });
        auto* title = new QLabel(first->table_label, this);
        title->setObjectName(QStringLiteral("column_title"));
        title->setAlignment(Qt::AlignCenter);
        title->setToolTip(first->description);
        grid->addWidget(title, 0, static_cast<int>(column) + 1);
    }
    for (const CatalogueOption* option : cells) {
        const int column =
            static_cast<int>(std::find(tables.begin(), tables.end(), option->stat_table) - tables.begin());
        const int line = line_of_index[option->stat_index];
        auto* cell = new SettingRow(*option, SettingRow::Form::Compact, this);
        grid->addWidget(cell, line + 1, column + 1);
        cells_.push_back(cell);
        lines_[static_cast<std::size_t>(line)].cells.push_back(cell);
    }
    // The empty column after the last table takes the spare width, which keeps the cells together
    // at the left: with two tables it is column 3.
    grid->setColumnStretch(static_cast<int>(tables.size()) + 1, 1);
}

// `line` counts lines, not stat indexes, and must lie between 0 and line_count() - 1.
void StatTable::set_line_shown(int line, bool shown) {
    Line& l = lines_[static_cast<std::size_t>(line)];
    l.name_label->setVisible(shown);
    for (SettingRow* cell : l.cells) cell->setVisible(shown);
}
