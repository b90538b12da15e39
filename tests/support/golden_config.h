#pragma once

#include <QByteArray>

// config.json as the tool writes it, byte for byte: CR LF line ends, four
// spaces, every member a string, in this order. A test writes the lines of
// the first members it set itself (map to mods) and ends them with this: the
// members after them, at their defaults.
inline const QByteArray CONFIG_JSON_DEFAULT_TAIL =
    "    \"auto_restart_on_crash\": \"true\",\r\n"
    "    \"save_wait_seconds\": \"120\",\r\n"
    "    \"exit_wait_seconds\": \"120\",\r\n"
    "    \"restart_times\": \"\",\r\n"
    "    \"restart_reminder_minutes\": \"15,5,1\",\r\n"
    "    \"restart_reminder_text\": \"服务器将在 {minutes} 分钟后重启，请及时下线\",\r\n"
    "    \"auto_update_on_restart\": \"true\",\r\n"
    "    \"auto_check_updates\": \"false\",\r\n"
    "    \"update_check_interval_minutes\": \"60\",\r\n"
    "    \"auto_update_when_found\": \"false\",\r\n"
    "    \"backup_keep_count\": \"20\",\r\n"
    "    \"backup_interval_hours\": \"6\",\r\n"
    "    \"backup_before_update\": \"true\",\r\n"
    "    \"backup_before_restart\": \"false\",\r\n"
    "    \"cluster_id\": \"\",\r\n"
    "    \"cluster_dir\": \"\",\r\n"
    "    \"steamcmd_download_url\": \"https://steamcdn-a.akamaihd.net/client/installer/steamcmd.zip\",\r\n"
    "    \"ready_wait_minutes\": \"30\",\r\n"
    "    \"exclusive_join\": \"false\",\r\n"
    "    \"notify_webhook_url\": \"\",\r\n"
    "    \"notify_server_ready\": \"true\",\r\n"
    "    \"notify_server_stopped\": \"true\",\r\n"
    "    \"notify_server_crashed\": \"true\",\r\n"
    "    \"notify_auto_restart\": \"true\",\r\n"
    "    \"notify_update_done\": \"true\",\r\n"
    "    \"notify_update_or_backup_failed\": \"true\",\r\n"
    "    \"notify_restart_reminder\": \"true\",\r\n"
    "    \"notify_players\": \"false\",\r\n"
    "    \"auto_start_server\": \"false\"\r\n"
    "}";
