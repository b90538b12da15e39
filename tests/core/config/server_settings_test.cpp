/*
 * Checks how a set of configuration texts becomes the typed ServerSettings. The defaults are
 * pinned first; the later tests change single texts through read and look at the members that
 * result. A text that does not parse ends in one of three ways, depending on the member: nothing,
 * so that a start can refuse it; the default; or, for the backup interval, 0. A change to a parser
 * or to a default can therefore show up here as a changed fallback.
 */
#include "core/config/server_settings.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Starts from the default texts and replaces only the ones given, so members not named keep their
// defaults.
ServerSettings read(std::initializer_list<std::pair<ConfigKey, const char*>> changes) {
    ConfigTexts texts;
    for (const auto& [key, text] : changes) texts.set(key, QString::fromUtf8(text));
    return ServerSettings(texts);
}

TEST(ServerSettings, TheDefaultsAreTheTablesReadAsTheirTypes) {
    const ServerSettings s;
    EXPECT_EQ(s.map, QStringLiteral("TheIsland_WP"));
    EXPECT_EQ(s.session_name, QStringLiteral("QLX"));
    EXPECT_EQ(s.port, 7777);
    EXPECT_EQ(s.query_port, 8888);
    EXPECT_EQ(s.rcon_port, 9999);
    // The passwords are empty by default, and so are the cluster's name and folder and the webhook
    // address below.
    EXPECT_EQ(s.server_password, QString());
    EXPECT_EQ(s.admin_password, QString());
    EXPECT_EQ(s.max_players, 70);
    // Present but empty: no mods is a valid list, unlike the missing one that a malformed text
    // gives.
    EXPECT_EQ(s.mods, QStringList());
    EXPECT_EQ(s.mod_list, ModList());
    EXPECT_TRUE(s.auto_restart_on_crash);
    EXPECT_EQ(s.save_wait, seconds(120));
    EXPECT_EQ(s.exit_wait, seconds(120));
    EXPECT_EQ(s.restart_times, std::vector<QTime>());
    EXPECT_EQ(s.restart_reminder_minutes, (std::vector<int>{15, 5, 1}));
    EXPECT_EQ(s.restart_reminder_text, QStringLiteral("服务器将在 {minutes} 分钟后重启，请及时下线"));
    EXPECT_TRUE(s.auto_update_on_restart);
    EXPECT_FALSE(s.auto_check_updates);
    EXPECT_EQ(s.update_check_interval, minutes(60));
    EXPECT_FALSE(s.auto_update_when_found);
    EXPECT_EQ(s.backup_keep_count, 20);
    EXPECT_EQ(s.backup_interval_hours, 6);
    EXPECT_TRUE(s.backup_before_update);
    EXPECT_FALSE(s.backup_before_restart);
    EXPECT_EQ(s.cluster_id, QString());
    EXPECT_EQ(s.cluster_dir, QString());
    EXPECT_EQ(s.steamcmd_download_url, QStringLiteral("https://steamcdn-a.akamaihd.net/client/installer/steamcmd.zip"));
    EXPECT_EQ(s.ready_wait, minutes(30));
    EXPECT_FALSE(s.exclusive_join);
    EXPECT_EQ(s.notify_webhook_url, QString());
    // Every notice is on by default except the one about players, checked after the loop.
    for (const bool on : {s.notify_server_ready, s.notify_server_stopped, s.notify_server_crashed,
                          s.notify_auto_restart, s.notify_update_done, s.notify_update_or_backup_failed,
                          s.notify_restart_reminder})
        EXPECT_TRUE(on);
    EXPECT_FALSE(s.notify_players);
    EXPECT_FALSE(s.auto_start_server);
}

TEST(ServerSettings, SwitchesAndWaitsReadAsTheirTypesSay) {
    const struct {
        // A pointer to member lets one table cover switches held in different members.
        bool ServerSettings::*member;
        ConfigKey key;
        const char* text;
        bool on;
    } switches[] = {
        {&ServerSettings::auto_restart_on_crash, ConfigKey::AutoRestartOnCrash, "false", false},
        {&ServerSettings::auto_restart_on_crash, ConfigKey::AutoRestartOnCrash, "no", true},
        {&ServerSettings::auto_restart_on_crash, ConfigKey::AutoRestartOnCrash, "tru", true},
        {&ServerSettings::auto_restart_on_crash, ConfigKey::AutoRestartOnCrash, "", true},
        {&ServerSettings::auto_update_on_restart, ConfigKey::AutoUpdateOnRestart, "yes", false},
        {&ServerSettings::auto_check_updates, ConfigKey::AutoCheckUpdates, "true", true},
        {&ServerSettings::backup_before_restart, ConfigKey::BackupBeforeRestart, "TRUE", false},
        {&ServerSettings::exclusive_join, ConfigKey::ExclusiveJoin, "true", true},
        {&ServerSettings::notify_players, ConfigKey::NotifyPlayers, "true", true},
        {&ServerSettings::notify_server_ready, ConfigKey::NotifyServerReady, "false", false},
        {&ServerSettings::auto_start_server, ConfigKey::AutoStartServer, "1", false},
    };
    for (const auto& c : switches) {
        EXPECT_EQ(read({{c.key, c.text}}).*c.member, c.on) << qPrintable(config_name(c.key)) << " " << c.text;
    }
    // Seconds are read up to 86400 with blanks trimmed. Text that is empty, no whole number, zero,
    // negative or above the limit gives the default of 120, not the nearest bound.
    const std::pair<const char*, int> waits[] = {
        {"5", 5}, {"600", 600}, {"86400", 86400}, {" 30 ", 30}, {"", 120},
        {"0", 120}, {"-3", 120}, {"86401", 120}, {"1.5", 120}, {"abc", 120},
    };
    for (const auto& [text, wait] : waits) {
        // Both waits get the same text because they follow the same rule.
        const ServerSettings s = read({{ConfigKey::SaveWaitSeconds, text}, {ConfigKey::ExitWaitSeconds, text}});
        EXPECT_EQ(s.save_wait, seconds(wait)) << text;
        EXPECT_EQ(s.exit_wait, seconds(wait)) << text;
    }
}

// A hand-edited file: what the start puts on the command line reads as
// nothing, for the start to refuse by its label; the rest as the tool has
// always taken it.
TEST(ServerSettings, TextsThatDoNotParseReadAsTheToolHasAlwaysTakenThem) {
    const ServerSettings odd = read({
        {ConfigKey::Port, "abc"},
        {ConfigKey::QueryPort, ""},
        {ConfigKey::RconPort, "99999"},
        {ConfigKey::MaxPlayers, "null"},
        {ConfigKey::Mods, "1, 2"},
        {ConfigKey::RestartTimes, "04:00,25:00"},
        {ConfigKey::RestartReminderMinutes, "15,0"},
        {ConfigKey::RestartReminderText, " \t"},
        {ConfigKey::UpdateCheckIntervalMinutes, "0"},
        {ConfigKey::BackupKeepCount, "-1"},
        {ConfigKey::BackupIntervalHours, "x"},
        {ConfigKey::ReadyWaitMinutes, "1441"},
    });
    // Nothing rather than the default 7777, so a mistyped port is not silently replaced by
    // another. The other two ports, the player limit and the mods behave alike.
    EXPECT_EQ(odd.port, std::nullopt);
    EXPECT_EQ(odd.query_port, std::nullopt);
    EXPECT_EQ(odd.rcon_port, std::nullopt);
    EXPECT_EQ(odd.max_players, std::nullopt);
    EXPECT_EQ(odd.mods, std::nullopt);
    EXPECT_EQ(odd.mod_list, std::nullopt);
    // The message is kept beside the missing list, so the reason is still there when a start
    // refuses.
    EXPECT_EQ(odd.mod_list_problem, QStringLiteral("Mods只能是用英文逗号分隔的模组ID（数字）"));
    // One bad time voids the whole list; the good 04:00 is not kept by itself.
    EXPECT_EQ(odd.restart_times, std::nullopt);
    // Here one bad item brings back the whole default list, so this is not the 15 from the text
    // with something added.
    EXPECT_EQ(odd.restart_reminder_minutes, (std::vector<int>{15, 5, 1}));
    // A text of blanks counts as empty and gives the default reminder.
    EXPECT_EQ(odd.restart_reminder_text, QStringLiteral("服务器将在 {minutes} 分钟后重启，请及时下线"));
    EXPECT_EQ(odd.update_check_interval, minutes(60));
    EXPECT_EQ(odd.backup_keep_count, 20);
    // The default is 6 hours, so this member falls back to 0 instead of its default, while the
    // keep count above goes back to 20.
    EXPECT_EQ(odd.backup_interval_hours, 0) << "a wrong interval backs nothing up";
    // 1441 is one above the limit, and the default of 30 minutes applies.
    EXPECT_EQ(odd.ready_wait, minutes(30));

    // As the server tab's fields have always stored them.
    const ServerSettings taken = read({
        {ConfigKey::Map, "仙境 (Ragnarok_WP)"},
        {ConfigKey::Mods, " \t12345,22333\u3000"},
        {ConfigKey::Port, "07777"},
        {ConfigKey::RestartTimes, "16:30, 4:00，04:00"},
        {ConfigKey::RestartReminderMinutes, "1,15,5,5"},
    });
    // The map is taken from the parentheses, and the display name before them is dropped.
    EXPECT_EQ(taken.map, QStringLiteral("Ragnarok_WP"));
    // Blanks at either end are trimmed, the full-width one included; the blank inside "1, 2" above
    // made the list invalid.
    EXPECT_EQ(taken.mods, (QStringList{QStringLiteral("12345"), QStringLiteral("22333")}));
    // mod_list holds the same IDs in the same order as mods, one element for each.
    EXPECT_EQ(taken.mod_list, (ModList{{QStringLiteral("12345")}, {QStringLiteral("22333")}}));
    EXPECT_EQ(taken.port, 7777);
    EXPECT_EQ(taken.restart_times, (std::vector<QTime>{QTime(4, 0), QTime(16, 30)}));
    EXPECT_EQ(taken.restart_reminder_minutes, (std::vector<int>{15, 5, 1}));
}

}  // namespace
