/*
 * Turns server settings into the argument list that starts the server, a masked text of it for the
 * log, and the data for reaching its console. server_launch ties the steps together: it lets
 * launch_options_problem refuse unusable settings first, then builds the command, the log text and
 * the remaining fields from the same settings. build_start_cmd does no checking itself, so a
 * caller that skips the check may get empty numbers or texts that break the option list.
 */
#include "core/server/launch_command.h"

#include <QDir>
#include <algorithm>
#include <tuple>

#include "core/server/cluster.h"

const QString PASSWORD_MASK = QStringLiteral("********");

namespace {

// A number as the command line holds it; empty when it was not read.
template <typename T>
QString number_text(const std::optional<T>& number) {
    return number ? QString::number(*number) : QString();
}

}  // namespace

std::optional<QString> launch_options_problem(const ServerSettings& settings) {
    const std::pair<ConfigKey, const QString&> texts[] = {
        {ConfigKey::SessionName, settings.session_name},
        {ConfigKey::Map, settings.map},
        {ConfigKey::ServerPassword, settings.server_password},
        {ConfigKey::AdminPassword, settings.admin_password},
    };
    // The first problem found ends the check, so the operator sees one at a time, in the order of
    // this table.
    for (const auto& [key, text] : texts) {
        const QString label = config_label(key);
        if (text.contains(u'?')) return label + QStringLiteral("不能包含 ?");
        if (text.contains(u'"')) return label + QStringLiteral("不能包含 \"");
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            return label + QStringLiteral("不能包含控制字符");
    }
    // Only the presence of a number is tested; the maximum merely fills in the message, so the
    // range must have been enforced when the setting was read.
    const std::tuple<ConfigKey, bool, int> numbers[] = {
        {ConfigKey::Port, settings.port.has_value(), PORT_MAX},
        {ConfigKey::QueryPort, settings.query_port.has_value(), PORT_MAX},
        {ConfigKey::RconPort, settings.rcon_port.has_value(), PORT_MAX},
        {ConfigKey::MaxPlayers, settings.max_players.has_value(), PLAYER_LIMIT_MAX},
    };
    for (const auto& [key, read, max] : numbers) {
        if (!read) return config_label(key) + QStringLiteral("必须是 1-%1 之间的整数").arg(max);
    }
    if (!settings.mods)
        return config_label(ConfigKey::Mods) + QStringLiteral("只能是用英文逗号分隔的模组ID（数字）");
    if (!settings.mod_list) return settings.mod_list_problem;
    return cluster_problem(settings);
}

QStringList build_start_cmd(const ServerSettings& settings, const QString& server_exe) {
    // One argument, whatever spaces it holds: map TheIsland, name My Server and port 7777 begin it
    // as TheIsland?listen?SessionName=My Server?Port=7777.
    const QString map_params = settings.map + QStringLiteral("?listen?SessionName=") + settings.session_name +
                               QStringLiteral("?Port=") + number_text(settings.port) +
                               QStringLiteral("?QueryPort=") + number_text(settings.query_port) +
                               QStringLiteral("?RCONPort=") + number_text(settings.rcon_port) +
                               (rcon_enabled(settings) ? QStringLiteral("?RCONEnabled=True") : QString()) +
                               QStringLiteral("?ServerPassword=") + settings.server_password +
                               QStringLiteral("?ServerAdminPassword=") + settings.admin_password;
    QStringList command = {server_exe, map_params,
                           QStringLiteral("-WinLiveMaxPlayers=") + number_text(settings.max_players)};
    if (settings.mod_list) command << mod_arguments(*settings.mod_list);
    const QString folder = cluster_folder(settings);
    // An ID without a folder, or the reverse, adds none of the three options.
    if (!settings.cluster_id.isEmpty() && !folder.isEmpty()) {
        // Quoted here, not by the command line's joiner: the game reads the
        // option from its own command line and wants the quotes right after
        // the "=" (platform::windows_command_line passes this form as it is).
        command << QStringLiteral("-clusterid=") + settings.cluster_id
                << QStringLiteral("-ClusterDirOverride=\"%1\"").arg(folder)
                << QStringLiteral("-NoTransferFromFiltering");
    }
    if (settings.exclusive_join) command << QStringLiteral("-exclusivejoin");
    return command;
}

bool rcon_enabled(const ServerSettings& settings) { return !settings.admin_password.isEmpty(); }

QString start_cmd_for_log(const ServerSettings& settings, const QString& server_exe) {
    ServerSettings masked = settings;
    // An empty password stays empty and the mask is not empty, so rcon_enabled answers for the
    // copy as it does for the real settings and the log shows the same options.
    for (QString* password : {&masked.server_password, &masked.admin_password})
        if (!password->isEmpty()) *password = PASSWORD_MASK;
    return build_start_cmd(masked, server_exe).join(u' ');
}

RconTarget rcon_target(const ServerSettings& settings) {
    RconTarget rcon;
    rcon.port = settings.rcon_port.value_or(0);
    rcon.password = settings.admin_password;
    return rcon;
}

std::variant<ServerLaunch, QString> server_launch(const ServerSettings& settings, const QString& server_exe) {
    if (const auto problem = launch_options_problem(settings)) return *problem;
    const QString exe = QDir::toNativeSeparators(server_exe);
    ServerLaunch launch{build_start_cmd(settings, exe), start_cmd_for_log(settings, exe),
                        rcon_target(settings), settings.map,
                        in_cluster(settings) ? cluster_folder(settings) : QString()};
    // Dereferencing is valid only because launch_options_problem has refused settings without a
    // port; the same holds for rcon_port below.
    launch.game_port = *settings.port;
    // 0 means RCON is off, even though rcon_target still carries the configured port.
    launch.rcon_port = rcon_enabled(settings) ? *settings.rcon_port : 0;
    return launch;
}
