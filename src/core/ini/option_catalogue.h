#pragma once

#include <QString>

#include <vector>

#include "core/ini/ini_value.h"

// The settings of one INI file that the tool reads, shows and rewrites: titled
// sections of options, in the order the tab shows them. A key may stand in two
// sections; each occurrence is a row of its own, and on save the later one wins.
struct CatalogueOption {
    QString key;             // exactly as the file spells it, compared case-sensitively
    QString label;           // shown at the left of the row
    IniValue default_value;  // a boolean, whole number or decimal number; its kind decides the row's kind
    QString ini_section;     // the INI section a save adds the key to: "ServerSettings", without brackets
};

struct CatalogueSection {
    QString title;
    std::vector<CatalogueOption> options;
};

using OptionCatalogue = std::vector<CatalogueSection>;

extern const OptionCatalogue GAME_CONFIG_OPTIONS;         // Game.ini
extern const OptionCatalogue GAME_USER_SETTINGS_OPTIONS;  // GameUserSettings.ini
