#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <optional>
#include <vector>

#include "core/config/config_texts.h"
#include "core/mods/mod_list.h"

// A server's settings as the tool acts on them: config.json's texts read
// once, each as its type, with the parsers of config_values and the defaults
// of CONFIG_TABLE. Reading never fails. A text that a start puts on the
// server's command line and that does not parse reads as nothing, and the
// start refuses it by its label; any other text that does not parse reads as
// said beside its member, as the tool has always taken it.
struct ServerSettings {
    // The defaults. Both set every member.
    ServerSettings();
    explicit ServerSettings(const ConfigTexts& texts);

    // A map's id.
    QString map;
    QString session_name;
    std::optional<quint16> port;
    std::optional<quint16> query_port;
    std::optional<quint16> rcon_port;
    QString server_password;
    QString admin_password;
    std::optional<int> max_players;
    // Mod IDs; none when the text is no list of them.
    std::optional<QStringList> mods;
    // The list the launch command is built from: "mods" with "mod_list";
    // none when either does not read, and mod_list_problem says why.
    std::optional<ModList> mod_list;
    QString mod_list_problem;
    bool auto_restart_on_crash;
    // How long a stop waits for the server to confirm its save, and then to
    // end by itself; the default for anything but 1..86400 seconds.
    std::chrono::seconds save_wait;
    std::chrono::seconds exit_wait;
    // Sorted, each once. Nothing when the text does not parse: no restart
    // is planned, and the schedule says why.
    std::optional<std::vector<QTime>> restart_times;
    // Largest first; the default when the text does not parse.
    std::vector<int> restart_reminder_minutes;
    // "{minutes}" stands for the minutes left; the default when blank.
    QString restart_reminder_text;
    bool auto_update_on_restart;
    bool auto_check_updates;
    // The default when the text does not parse.
    std::chrono::minutes update_check_interval;
    bool auto_update_when_found;
    // 0 keeps all; the default when the text does not parse.
    int backup_keep_count;
    // 0 makes none, as does a text that does not parse.
    int backup_interval_hours;
    bool backup_before_update;
    bool backup_before_restart;
    // Both empty outside a cluster; checked when the server starts.
    QString cluster_id;
    QString cluster_dir;
    // Checked when steamcmd is downloaded, which names a wrong one.
    QString steamcmd_download_url;
    // How long a start may load before the log says that it takes too long;
    // the default when the text does not parse.
    std::chrono::minutes ready_wait;
    bool exclusive_join;
    // Checked when a notification goes.
    QString notify_webhook_url;
    bool notify_server_ready;
    bool notify_server_stopped;
    bool notify_server_crashed;
    bool notify_auto_restart;
    bool notify_update_done;
    bool notify_update_or_backup_failed;
    bool notify_restart_reminder;
    bool notify_players;
    bool auto_start_server;
};
