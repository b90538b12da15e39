#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

#include "core/config/config_values.h"
#include "core/config/webhook_address.h"

// The members of config.json. One row of CONFIG_TABLE each, in the order of
// the rows, which is the order the file lists them in.
enum class ConfigKey {
    Map,
    SessionName,
    Port,
    QueryPort,
    RconPort,
    ServerPassword,
    AdminPassword,
    MaxPlayers,
    Mods,
    ModList,
    AutoRestartOnCrash,
    SaveWaitSeconds,
    ExitWaitSeconds,
    RestartTimes,
    RestartReminderMinutes,
    RestartReminderText,
    AutoUpdateOnRestart,
    AutoCheckUpdates,
    UpdateCheckIntervalMinutes,
    AutoUpdateWhenFound,
    BackupKeepCount,
    BackupIntervalHours,
    BackupBeforeUpdate,
    BackupBeforeRestart,
    ClusterId,
    ClusterDir,
    SteamcmdDownloadUrl,
    ReadyWaitMinutes,
    ExclusiveJoin,
    NotifyWebhookUrl,
    NotifyServerReady,
    NotifyServerStopped,
    NotifyServerCrashed,
    NotifyAutoRestart,
    NotifyUpdateDone,
    NotifyUpdateOrBackupFailed,
    NotifyRestartReminder,
    NotifyPlayers,
    AutoStartServer,
};

// How a member's text is read. The file holds every member as a string and
// a hand-edited file may hold anything: a reader never fails, a text it
// cannot take reads as stated here.
enum class ConfigType {
    // Any text; ServerSettings reads it as its member's type (a port, a
    // list) with the parsers of config_values.
    Text,
    // Any text; sealed for this Windows account in the file.
    Password,
    // A check box: on only when "true".
    Switch,
    // A check box off only when it holds "false": a hand-edited odd value
    // keeps it on.
    SwitchOffOnlyWhenFalse,
    // Whole seconds 1..86400; any other text reads as the default.
    Seconds,
};

struct ConfigMember {
    ConfigKey key;
    std::string_view name;  // the JSON member's name
    std::u16string_view default_text;
    ConfigType type;
    // What the operator knows the member by: its field's label or its check
    // box's text, which refusals name it by too. Empty for members edited in
    // the file only.
    std::u16string_view label;
    // Why a text cannot be saved, naming the text; empty when it can. None:
    // any text is saved as it is (the start checks what it puts on the
    // server's command line itself).
    QString (*save_problem)(const QString& text) = nullptr;
    // Left out of the file while empty: a member that an older file lacks,
    // so that such a file is written back as it was.
    bool left_out_when_empty = false;
};

// A save-time check from one of the members' parsers.
template <auto parse>
QString problem_of(const QString& text) {
    return parse(text).error;
}

inline constexpr std::array CONFIG_TABLE = {
    ConfigMember{ConfigKey::Map, "map", u"TheIsland_WP", ConfigType::Text, u"地图"},
    ConfigMember{ConfigKey::SessionName, "session_name", u"QLX", ConfigType::Text, u"服务器名称"},
    ConfigMember{ConfigKey::Port, "port", u"7777", ConfigType::Text, u"游戏端口Port"},
    ConfigMember{ConfigKey::QueryPort, "query_port", u"8888", ConfigType::Text, u"查询QueryPort"},
    ConfigMember{ConfigKey::RconPort, "rcon_port", u"9999", ConfigType::Text, u"RCONPort"},
    ConfigMember{ConfigKey::ServerPassword, "server_password", u"", ConfigType::Password, u"服务器密码"},
    ConfigMember{ConfigKey::AdminPassword, "admin_password", u"", ConfigType::Password, u"管理员密码"},
    ConfigMember{ConfigKey::MaxPlayers, "max_players", u"70", ConfigType::Text, u"最大人数"},
    ConfigMember{ConfigKey::Mods, "mods", u"", ConfigType::Text, u"Mods"},
    // The mod list where "mods" cannot tell it (see core/mods/mod_list.h);
    // checked when the server starts.
    ConfigMember{ConfigKey::ModList, "mod_list", u"", ConfigType::Text, u"", nullptr, true},
    ConfigMember{ConfigKey::AutoRestartOnCrash, "auto_restart_on_crash", u"true",
                 ConfigType::SwitchOffOnlyWhenFalse, u"崩溃后自动重启"},
    ConfigMember{ConfigKey::SaveWaitSeconds, "save_wait_seconds", u"120", ConfigType::Seconds, u""},
    ConfigMember{ConfigKey::ExitWaitSeconds, "exit_wait_seconds", u"120", ConfigType::Seconds, u""},
    ConfigMember{ConfigKey::RestartTimes, "restart_times", u"", ConfigType::Text, u"计划重启时间",
                 &problem_of<parse_restart_times>},
    ConfigMember{ConfigKey::RestartReminderMinutes, "restart_reminder_minutes", u"15,5,1", ConfigType::Text,
                 u"重启前提醒(分钟)", &problem_of<parse_reminder_minutes>},
    ConfigMember{ConfigKey::RestartReminderText, "restart_reminder_text",
                 u"服务器将在 {minutes} 分钟后重启，请及时下线", ConfigType::Text, u"提醒内容"},
    ConfigMember{ConfigKey::AutoUpdateOnRestart, "auto_update_on_restart", u"true", ConfigType::Switch,
                 u"重启时自动更新"},
    ConfigMember{ConfigKey::AutoCheckUpdates, "auto_check_updates", u"false", ConfigType::Switch,
                 u"自动检查更新"},
    ConfigMember{ConfigKey::UpdateCheckIntervalMinutes, "update_check_interval_minutes", u"60",
                 ConfigType::Text, u"检查间隔(分钟)", &problem_of<parse_check_interval>},
    ConfigMember{ConfigKey::AutoUpdateWhenFound, "auto_update_when_found", u"false", ConfigType::Switch,
                 u"发现更新时自动更新"},
    ConfigMember{ConfigKey::BackupKeepCount, "backup_keep_count", u"20", ConfigType::Text, u"保留备份数",
                 &problem_of<parse_backups_to_keep>},
    ConfigMember{ConfigKey::BackupIntervalHours, "backup_interval_hours", u"6", ConfigType::Text,
                 u"自动备份间隔(小时)", &problem_of<parse_backup_interval>},
    ConfigMember{ConfigKey::BackupBeforeUpdate, "backup_before_update", u"true", ConfigType::Switch,
                 u"更新前备份"},
    ConfigMember{ConfigKey::BackupBeforeRestart, "backup_before_restart", u"false", ConfigType::Switch,
                 u"重启前备份"},
    // Empty when the server is in no cluster; checked when it starts.
    ConfigMember{ConfigKey::ClusterId, "cluster_id", u"", ConfigType::Text, u"集群ID"},
    ConfigMember{ConfigKey::ClusterDir, "cluster_dir", u"", ConfigType::Text, u"集群文件夹"},
    // Edited in the file only (a mirror where Valve's address is slow); read
    // when steamcmd is downloaded, which names a wrong one.
    ConfigMember{ConfigKey::SteamcmdDownloadUrl, "steamcmd_download_url",
                 u"https://steamcdn-a.akamaihd.net/client/installer/steamcmd.zip", ConfigType::Text, u""},
    // Edited in the file only: how long a start may load before the log says
    // that it takes too long (a big world with mods may need more).
    ConfigMember{ConfigKey::ReadyWaitMinutes, "ready_wait_minutes", u"30", ConfigType::Text, u"",
                 &problem_of<parse_ready_wait>},
    // Only the players of the server's whitelist may join (-exclusivejoin).
    ConfigMember{ConfigKey::ExclusiveJoin, "exclusive_join", u"false", ConfigType::Switch,
                 u"仅允许白名单玩家加入"},
    // A Discord webhook's address carries its own key: sealed like a password.
    ConfigMember{ConfigKey::NotifyWebhookUrl, "notify_webhook_url", u"", ConfigType::Password,
                 u"Webhook 地址", &webhook_address_problem},
    ConfigMember{ConfigKey::NotifyServerReady, "notify_server_ready", u"true", ConfigType::Switch,
                 u"服务器就绪"},
    ConfigMember{ConfigKey::NotifyServerStopped, "notify_server_stopped", u"true", ConfigType::Switch,
                 u"服务器停止"},
    ConfigMember{ConfigKey::NotifyServerCrashed, "notify_server_crashed", u"true", ConfigType::Switch,
                 u"服务器崩溃"},
    ConfigMember{ConfigKey::NotifyAutoRestart, "notify_auto_restart", u"true", ConfigType::Switch,
                 u"自动重启"},
    ConfigMember{ConfigKey::NotifyUpdateDone, "notify_update_done", u"true", ConfigType::Switch, u"更新完成"},
    ConfigMember{ConfigKey::NotifyUpdateOrBackupFailed, "notify_update_or_backup_failed", u"true",
                 ConfigType::Switch, u"更新或备份失败"},
    ConfigMember{ConfigKey::NotifyRestartReminder, "notify_restart_reminder", u"true", ConfigType::Switch,
                 u"计划重启提醒"},
    ConfigMember{ConfigKey::NotifyPlayers, "notify_players", u"false", ConfigType::Switch, u"玩家上线/下线"},
    // Started when the tool starts, unless it runs already.
    ConfigMember{ConfigKey::AutoStartServer, "auto_start_server", u"false", ConfigType::Switch,
                 u"启动 Quorvane 时自动启动服务器"},
};

// A key's row is found by its number.
consteval bool config_rows_follow_the_keys() {
    for (std::size_t i = 0; i < CONFIG_TABLE.size(); ++i) {
        if (static_cast<std::size_t>(CONFIG_TABLE[i].key) != i) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (CONFIG_TABLE[j].name == CONFIG_TABLE[i].name) return false;
    }
    return true;
}
static_assert(config_rows_follow_the_keys());
static_assert(CONFIG_TABLE.back().key == ConfigKey::AutoStartServer, "a key without a row");

constexpr const ConfigMember& config_member(ConfigKey key) { return CONFIG_TABLE[static_cast<std::size_t>(key)]; }

// The member's name in the file, its default and its label, as text.
QString config_name(ConfigKey key);
QString config_default(ConfigKey key);
QString config_label(ConfigKey key);

// Whether a check box's member is on with `text`, as its type says.
bool switch_is_on(ConfigKey key, const QString& text);
// A check box's state as the file holds it.
QString switch_text(bool on);
