/*
 * Fills in the two records that let one SettingsPage class serve both ini files, each joining a
 * catalogue, its texts, the two paths taken from `paths`, and the matching writer.
 */
#include "ui/settings/settings_page_kinds.h"

#include "core/ini/ini_file.h"

SettingsPageKind game_settings_page_kind(const PathTable& paths) {
    // Values go by position, in the field order of SettingsPageKind: two swapped strings, such as
    // the server and local paths, would still compile.
    return {
        QStringLiteral("game"),
        &game_ini_catalogue(),
        QStringLiteral("Game.ini"),
        QStringLiteral("游戏配置"),
        QStringLiteral("保存游戏配置"),
        QStringLiteral("游戏配置保存失败！"),
        QStringLiteral("已重置所有配置为默认值"),
        paths.game_ini_server_path,
        paths.game_ini_path,
        write_game_ini,
        IniFileKind::GameIni,
    };
}

SettingsPageKind user_settings_page_kind(const PathTable& paths) {
    return {
        QStringLiteral("usersettings"),
        &game_user_settings_catalogue(),
        QStringLiteral("GameUserSettings.ini"),
        QStringLiteral("用户设置"),
        QStringLiteral("保存用户设置"),
        QStringLiteral("用户设置保存失败！"),
        QStringLiteral("已重置所有用户设置为默认值"),
        paths.game_user_settings_server_path,
        paths.game_user_settings_path,
        write_game_user_settings,
        IniFileKind::GameUserSettings,
    };
}
