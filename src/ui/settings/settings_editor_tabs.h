#pragma once

#include "core/app/app_context.h"
#include "ui/settings/settings_scroll_tabs.h"
#include "core/ini/ini_value.h"
#include "ui/settings/settings_editor_tab.h"

// The game settings tab (Game.ini), from the values read earlier in start-up.
SettingsEditorTab* create_game_config_ui(AppContext& context, SettingsScrollTabs& scaffolds,
                                         const IniValueMap& game_ini);

// The user settings tab (GameUserSettings.ini), from the values read earlier
// in start-up.
SettingsEditorTab* create_user_settings_config_ui(AppContext& context, SettingsScrollTabs& scaffolds,
                                                  const IniValueMap& game_user_settings);
