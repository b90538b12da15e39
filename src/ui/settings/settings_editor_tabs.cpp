/*
 * Builds the two settings editor tabs. Each function describes one ini file in a
 * SettingsEditorTabKind and passes it, with the values already read and that tab's widgets from
 * the scaffolds, to a new SettingsEditorTab.
 */
#include "ui/settings/settings_editor_tabs.h"

#include "core/ini/ini_file.h"

SettingsEditorTab* create_game_config_ui(AppContext& context, SettingsScrollTabs& scaffolds,
                                         const IniValueMap& game_ini) {
    // Filled by position: seven QString fields stand in a row, so two swapped entries would still
    // compile. The server path comes before the working copy's path.
    SettingsEditorTabKind kind{
        &GAME_CONFIG_OPTIONS,
        QStringLiteral("Game.ini"),
        QStringLiteral("游戏配置"),
        QStringLiteral("保存游戏配置"),
        QStringLiteral("游戏配置保存失败！"),
        QStringLiteral("已重置所有配置为默认值"),
        context.paths.game_ini_server_path,
        context.paths.game_ini_path,
        write_game_ini,
        IniFileKind::GameIni,
    };
    return new SettingsEditorTab(context, std::move(kind), game_ini, scaffolds.game_content,
                                 scaffolds.game_scroll_area, scaffolds.game_button_bar);
}

SettingsEditorTab* create_user_settings_config_ui(AppContext& context, SettingsScrollTabs& scaffolds,
                                                  const IniValueMap& game_user_settings) {
    // The catalogue, both paths, the writer and the file kind must all belong to the same ini
    // file.
    SettingsEditorTabKind kind{
        &GAME_USER_SETTINGS_OPTIONS,
        QStringLiteral("GameUserSettings.ini"),
        QStringLiteral("用户设置"),
        QStringLiteral("保存用户设置"),
        QStringLiteral("用户设置保存失败！"),
        QStringLiteral("已重置所有用户设置为默认值"),
        context.paths.game_user_settings_server_path,
        context.paths.game_user_settings_path,
        write_game_user_settings,
        IniFileKind::GameUserSettings,
    };
    // The caller gets a non-owning pointer: the tab lives as long as the button bar.
    return new SettingsEditorTab(context, std::move(kind), game_user_settings,
                                 scaffolds.usersettings_content, scaffolds.usersettings_scroll_area,
                                 scaffolds.usersettings_button_bar);
}
