#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "core/ini/ini_value.h"

// The settings of one INI file that the tool reads, shows and rewrites: titled
// sections of options, in the order the tab shows them. A key may stand in two
// sections; each occurrence is a row of its own, and on save the later one wins.
//
// The options are data (catalogue/*.json, built into the program), read once
// when first asked for.
struct CatalogueOption {
    QString key;    // exactly as the file spells it, compared case-sensitively
    QString label;  // shown at the left of the row
    IniValue
        default_value;    // a boolean, whole number, decimal number or text; its kind decides the row's kind
    QString ini_section;  // the INI section a save adds the key to: "ServerSettings", without brackets
    QString description;  // one line, shown as the row's tooltip
    // The range the game documents, if any; a number outside it is refused on save.
    std::optional<double> minimum;
    std::optional<double> maximum;
    // A cell of a per-stat table ("PerLevelStatsMultiplier_Player[5]"): the
    // table's key without the index, its label ("玩家") and the stat's index
    // and name ("水分"). `label` is the two together ("玩家水分"). Empty for a
    // plain row.
    QString stat_table;
    QString table_label;
    int stat_index = -1;
    QString stat_name;

    bool is_text() const { return std::holds_alternative<QString>(default_value); }
    bool is_stat_cell() const { return !stat_table.isEmpty(); }
};

struct CatalogueSection {
    QString title;
    std::vector<CatalogueOption> options;
};

using OptionCatalogue = std::vector<CatalogueSection>;

const OptionCatalogue& game_ini_catalogue();            // Game.ini
const OptionCatalogue& game_user_settings_catalogue();  // GameUserSettings.ini

// A catalogue from its JSON text, or why the text is not one.
struct LoadedCatalogue {
    OptionCatalogue catalogue;
    QString error;  // empty when loaded
};
LoadedCatalogue load_option_catalogue(const QByteArray& json);
