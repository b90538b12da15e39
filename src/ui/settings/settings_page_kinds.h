#pragma once

#include "core/app/path_table.h"
#include "ui/settings/settings_page.h"

// The game settings page (Game.ini).
SettingsPageKind game_settings_page_kind(const PathTable& paths);

// The user settings page (GameUserSettings.ini).
SettingsPageKind user_settings_page_kind(const PathTable& paths);
