/*
 * Turns the configuration's texts into typed members in one pass. The default constructor hands a
 * default-constructed ConfigTexts to the other constructor, so both take the same path. A text
 * that does not parse leaves an optional empty, gives way to the parsed default, or, for the
 * backup interval, yields whatever value the parser returned. No failure stops the pass, and the
 * only reason carried out of it is mod_list_problem.
 */
#include "core/config/server_settings.h"

#include "core/app/white_space.h"
#include "core/config/config_values.h"
#include "core/config/map_options.h"

namespace {

// What `parse` reads from the member's text, or from its default when the
// text does not parse.
template <typename T>
T parsed_or_default(Parsed<T> (*parse)(const QString&), const ConfigTexts& texts, ConfigKey key) {
    Parsed<T> parsed = parse(texts[key]);
    // The default goes through the same parser and its value is taken without asking ok(), so the
    // default of each key passed here must itself parse.
    return parsed.ok() ? std::move(parsed.value) : parse(config_default(key)).value;
}

std::chrono::seconds stop_wait(const ConfigTexts& texts, ConfigKey key) {
    // value_or works out its argument even when the text is good, so the default is parsed and
    // dereferenced on each call: it must parse whatever the text is.
    return parse_stop_wait(texts[key]).value_or(*parse_stop_wait(config_default(key)));
}

}  // namespace

ServerSettings::ServerSettings() : ServerSettings(ConfigTexts()) {}

ServerSettings::ServerSettings(const ConfigTexts& texts) {
    using enum ConfigKey;
    const auto on = [&texts](ConfigKey key) { return switch_is_on(key, texts[key]); };

    // As the server tab takes them from its fields: a map's display name is
    // its id, and the mods' text goes without the white space around it.
    map = map_id_for_text(texts[Map]);
    session_name = texts[SessionName];
    port = parse_port(texts[Port]);
    query_port = parse_port(texts[QueryPort]);
    rcon_port = parse_port(texts[RconPort]);
    server_password = texts[ServerPassword];
    admin_password = texts[AdminPassword];
    max_players = parse_player_limit(texts[MaxPlayers]);
    // The mods' text is read twice, here for the bare IDs and below together with ModList; both
    // trim it alike, so they start from the same text.
    mods = parse_mod_ids(trim_white_space(texts[Mods]));
    // Within `using enum ConfigKey`, ModList names the key.
    if (Parsed<::ModList> list = read_mod_list(trim_white_space(texts[Mods]), texts[ModList]); list.ok())
        mod_list = std::move(list.value);
    else
        mod_list_problem = std::move(list.error);
    auto_restart_on_crash = on(AutoRestartOnCrash);
    save_wait = stop_wait(texts, SaveWaitSeconds);
    exit_wait = stop_wait(texts, ExitWaitSeconds);

    if (Parsed<std::vector<QTime>> times = parse_restart_times(texts[RestartTimes]); times.ok())
        restart_times = std::move(times.value);
    restart_reminder_minutes = parsed_or_default(&parse_reminder_minutes, texts, RestartReminderMinutes);
    restart_reminder_text = texts[RestartReminderText];
    // Trimming only decides whether the text is blank: "   " takes the default, while " soon "
    // keeps its spaces.
    if (restart_reminder_text.trimmed().isEmpty())
        restart_reminder_text = config_default(RestartReminderText);
    auto_update_on_restart = on(AutoUpdateOnRestart);
    auto_check_updates = on(AutoCheckUpdates);
    update_check_interval =
        std::chrono::minutes(parsed_or_default(&parse_check_interval, texts, UpdateCheckIntervalMinutes));
    auto_update_when_found = on(AutoUpdateWhenFound);

    // A wrong text must not end up as 0 here, which would keep all backups.
    backup_keep_count = parsed_or_default(&parse_backups_to_keep, texts, BackupKeepCount);
    // A wrong interval backs nothing up rather than every default hours.
    backup_interval_hours = parse_backup_interval(texts[BackupIntervalHours]).value;
    backup_before_update = on(BackupBeforeUpdate);
    backup_before_restart = on(BackupBeforeRestart);

    cluster_id = texts[ClusterId];
    cluster_dir = texts[ClusterDir];
    steamcmd_download_url = texts[SteamcmdDownloadUrl];
    ready_wait = std::chrono::minutes(parsed_or_default(&parse_ready_wait, texts, ReadyWaitMinutes));
    exclusive_join = on(ExclusiveJoin);

    notify_webhook_url = texts[NotifyWebhookUrl];
    notify_server_ready = on(NotifyServerReady);
    notify_server_stopped = on(NotifyServerStopped);
    notify_server_crashed = on(NotifyServerCrashed);
    notify_auto_restart = on(NotifyAutoRestart);
    notify_update_done = on(NotifyUpdateDone);
    notify_update_or_backup_failed = on(NotifyUpdateOrBackupFailed);
    notify_restart_reminder = on(NotifyRestartReminder);
    notify_players = on(NotifyPlayers);
    auto_start_server = on(AutoStartServer);
}
