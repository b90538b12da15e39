#include "core/server/launch_command.h"

#include <QDir>

#include <algorithm>

#include "core/server/cluster.h"

const QString PASSWORD_MASK = QStringLiteral("********");

namespace {

struct TextField {
    const char* key;
    const char* label;
};

// The labels of the server tab's fields, which the operator knows them by.
constexpr TextField OPTION_TEXTS[] = {
    {"session_name", "服务器名称"},
    {"map", "地图"},
    {"server_password", "服务器密码"},
    {"admin_password", "管理员密码"},
};

struct NumberField {
    const char* key;
    const char* label;
    int max;
};

constexpr NumberField NUMBERS[] = {
    {"port", "游戏端口Port", 65535},
    {"query_port", "查询QueryPort", 65535},
    {"rcon_port", "RCONPort", 65535},
    {"max_players", "最大人数", 1000},
};

bool ascii_digits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A whole number 1..max written in ASCII digits.
bool whole_number_in_range(const QString& text, int max) {
    if (!ascii_digits(text) || text.size() > 9) return false;
    const int value = text.toInt();
    return value >= 1 && value <= max;
}

}  // namespace

std::optional<QString> launch_options_problem(const ToolConfig& config) {
    const auto value = [&](const char* key) {
        const QString name = QLatin1StringView(key);
        return config.value(name, DEFAULT_CONFIG.value(name));
    };
    for (const TextField& field : OPTION_TEXTS) {
        const QString text = value(field.key);
        const QString label = QString::fromUtf8(field.label);
        if (text.contains(u'?')) return label + QStringLiteral("不能包含 ?");
        if (text.contains(u'"')) return label + QStringLiteral("不能包含 \"");
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            return label + QStringLiteral("不能包含控制字符");
    }
    for (const NumberField& field : NUMBERS) {
        if (!whole_number_in_range(value(field.key), field.max))
            return QString::fromUtf8(field.label) + QStringLiteral("必须是 1-%1 之间的整数").arg(field.max);
    }
    const QString mods = value("mods");
    if (!mods.isEmpty()) {
        for (const QString& id : mods.split(u','))
            if (!ascii_digits(id)) return QStringLiteral("Mods只能是用英文逗号分隔的模组ID（数字）");
    }
    return cluster_problem(config);
}

QStringList build_start_cmd(const ToolConfig& config, const QString& server_exe) {
    const auto value = [&](const char* key) { return config.value(QLatin1StringView(key)); };
    const QString map_params = value("map") + QStringLiteral("?listen?SessionName=") + value("session_name") +
                               QStringLiteral("?Port=") + value("port") + QStringLiteral("?QueryPort=") +
                               value("query_port") + QStringLiteral("?RCONPort=") + value("rcon_port") +
                               (rcon_enabled(config) ? QStringLiteral("?RCONEnabled=True") : QString()) +
                               QStringLiteral("?ServerPassword=") + value("server_password") +
                               QStringLiteral("?ServerAdminPassword=") + value("admin_password");
    QStringList command = {server_exe, map_params,
                           QStringLiteral("-WinLiveMaxPlayers=") + value("max_players")};
    if (!value("mods").isEmpty()) command << QStringLiteral("-mods=") + value("mods");
    const QString cluster_id = config_value(config, ConfigKey::ClusterId);
    const QString folder = cluster_folder(config);
    if (!cluster_id.isEmpty() && !folder.isEmpty()) {
        // Quoted here, not by the command line's joiner: the game reads the
        // option from its own command line and wants the quotes right after
        // the "=" (platform::windows_command_line passes this form as it is).
        command << QStringLiteral("-clusterid=") + cluster_id
                << QStringLiteral("-ClusterDirOverride=\"%1\"").arg(folder)
                << QStringLiteral("-NoTransferFromFiltering");
    }
    if (config_switch(config, ConfigKey::ExclusiveJoin)) command << QStringLiteral("-exclusivejoin");
    return command;
}

bool rcon_enabled(const ToolConfig& config) { return !config.value(QStringLiteral("admin_password")).isEmpty(); }

QString start_cmd_for_log(const ToolConfig& config, const QString& server_exe) {
    ToolConfig masked = config;
    for (const QString& key : {QStringLiteral("server_password"), QStringLiteral("admin_password")})
        if (!masked.value(key).isEmpty()) masked[key] = PASSWORD_MASK;
    return build_start_cmd(masked, server_exe).join(u' ');
}

RconTarget rcon_target(const ToolConfig& config) {
    RconTarget rcon;
    rcon.port = static_cast<quint16>(config_value(config, ConfigKey::RconPort).toUInt());
    rcon.password = config_value(config, ConfigKey::AdminPassword);
    return rcon;
}

std::variant<ServerLaunch, QString> server_launch(const ToolConfig& config, const QString& server_exe) {
    if (const auto problem = launch_options_problem(config)) return *problem;
    const QString exe = QDir::toNativeSeparators(server_exe);
    ServerLaunch launch{build_start_cmd(config, exe), start_cmd_for_log(config, exe), rcon_target(config),
                        config_value(config, ConfigKey::Map), in_cluster(config) ? cluster_folder(config) : QString()};
    launch.game_port = config_value(config, ConfigKey::Port).toInt();
    launch.rcon_port = rcon_enabled(config) ? config_value(config, ConfigKey::RconPort).toInt() : 0;
    return launch;
}
