#include "core/server/launch_command.h"

const QString PASSWORD_MASK = QStringLiteral("********");

QStringList build_start_cmd(const ToolConfig& config, const QString& server_exe) {
    const auto value = [&](const char* key) { return config.value(QLatin1StringView(key)); };
    const QString map_params = value("map") + QStringLiteral("?listen?SessionName=") + value("session_name") +
                               QStringLiteral("?Port=") + value("port") + QStringLiteral("?QueryPort=") +
                               value("query_port") + QStringLiteral("?RCONPort=") + value("rcon_port") +
                               QStringLiteral("?ServerPassword=") + value("server_password") +
                               QStringLiteral("?ServerAdminPassword=") + value("admin_password");
    QStringList command = {server_exe, map_params,
                           QStringLiteral("-WinLiveMaxPlayers=") + value("max_players")};
    if (!value("mods").isEmpty()) command << QStringLiteral("-mods=") + value("mods");
    return command;
}

QString start_cmd_for_log(const ToolConfig& config, const QString& server_exe) {
    ToolConfig masked = config;
    for (const QString& key : {QStringLiteral("server_password"), QStringLiteral("admin_password")})
        if (!masked.value(key).isEmpty()) masked[key] = PASSWORD_MASK;
    return build_start_cmd(masked, server_exe).join(u' ');
}
