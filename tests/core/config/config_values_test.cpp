/*
 * Holds the parsers of single configuration values to their ranges, their accepted spellings and
 * their error texts. Those for times, reminders, intervals, counts and addresses return a value
 * with an error text, and config_save_problem runs such checks over a whole set of texts and
 * reports the first failure. Those for ports, player limits and mod IDs return an optional without
 * a message. The bounds are tested on both sides, so a changed limit shows up here.
 */
#include "core/config/config_values.h"

#include <gtest/gtest.h>

#include "core/config/tool_config.h"
#include "support/qt_print.h"

namespace {

std::vector<QTime> times(std::initializer_list<QTime> list) { return list; }

// Blank text is a valid, empty list. In "16:30, 4:00，04:00" both the ASCII and the full-width
// comma separate, the blank is trimmed, 4:00 and 04:00 become one time, and sorting puts it before
// 16:30. A trailing comma adds nothing.
TEST(ConfigValues, RestartTimesAreReadSortedAndOnce) {
    const struct {
        const char* text;
        std::vector<QTime> expected;
    } cases[] = {
        {"", {}},
        {"  ", {}},
        {"04:00", times({QTime(4, 0)})},
        {"16:30, 4:00，04:00", times({QTime(4, 0), QTime(16, 30)})},
        {"04:00,", times({QTime(4, 0)})},
        {"00:00,23:59", times({QTime(0, 0), QTime(23, 59)})},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_restart_times(QString::fromUtf8(c.text));
        EXPECT_TRUE(parsed.ok()) << c.text << qPrintable(parsed.error);
        EXPECT_EQ(parsed.value, c.expected) << c.text;
    }
}

TEST(ConfigValues, AMalformedRestartTimeIsNamed) {
    // The hour may have one digit but the minutes need two, so "4:00" is read while "4:0" is not.
    // Full-width digits, a blank inside the time and a third hour digit are refused too.
    for (const char* bad : {"25:00", "4点", "24:00", "04:60", "0400", "4:0", "04:00:00", "-1:00", "０４:００", ":00", "004:00", "4 :00"}) {
        const QString item = QString::fromUtf8(bad);
        // A good time comes first, so the error must name the bad item alone and not the whole
        // text.
        const auto parsed = parse_restart_times(QStringLiteral("03:00,") + item);
        EXPECT_FALSE(parsed.ok()) << bad;
        EXPECT_EQ(parsed.error, QStringLiteral("计划重启时间 \"%1\" 无效，请使用 HH:MM 格式（例如 04:00），多个时间用逗号分隔")
                                    .arg(item));
    }
}

TEST(ConfigValues, ReminderMinutesAndCheckInterval) {
    auto minutes = parse_reminder_minutes(QStringLiteral("1, 15,5,5"));
    // Sorted from the longest notice to the shortest, with the second 5 dropped; restart times
    // sort the other way, earliest first.
    EXPECT_EQ(minutes.value, (std::vector<int>{15, 5, 1}));
    EXPECT_TRUE(parse_reminder_minutes(QString()).value.empty());
    EXPECT_EQ(parse_reminder_minutes(QStringLiteral("1440")).value, std::vector<int>{1440});
    // 0 and 1441 lie just outside the range 1 to 1440. A sign is refused even where the number
    // would fit.
    for (const char* bad : {"0", "1441", "-5", "+5", "5分钟", "1.5"}) {
        minutes = parse_reminder_minutes(QString::fromUtf8(bad));
        EXPECT_FALSE(minutes.ok()) << bad;
        EXPECT_TRUE(minutes.error.contains(QString::fromUtf8(bad))) << qPrintable(minutes.error);
    }

    EXPECT_EQ(parse_check_interval(QStringLiteral("60")).value, 60);
    EXPECT_EQ(parse_check_interval(QStringLiteral(" 10080 ")).value, 10080);
    // Unlike the reminder list, an interval may not be empty.
    for (const char* bad : {"", "0", "10081", "abc", "1e3"})
        EXPECT_FALSE(parse_check_interval(QString::fromLatin1(bad)).ok()) << bad;
}

TEST(ConfigValues, BackupsToKeepAndBackupInterval) {
    const struct {
        // A function pointer lets one table drive both parsers, which share the same signature.
        Parsed<int> (*parse)(const QString&);
        const char* text;
        // 0 is a real value for both, so the sentinel must be negative.
        int value;  // -1: refused
    } cases[] = {
        {parse_backups_to_keep, "0", 0},          {parse_backups_to_keep, " 20 ", 20},
        {parse_backups_to_keep, "10000", 10000},  {parse_backups_to_keep, "10001", -1},
        {parse_backups_to_keep, "", -1},          {parse_backups_to_keep, "+5", -1},
        {parse_backups_to_keep, "-1", -1},        {parse_backups_to_keep, "２０", -1},
        {parse_backup_interval, "0", 0},          {parse_backup_interval, "8760", 8760},
        {parse_backup_interval, "8761", -1},      {parse_backup_interval, "1.5", -1},
    };
    for (const auto& c : cases) {
        const auto parsed = c.parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.ok(), c.value >= 0) << c.text;
        if (c.value >= 0) {
            EXPECT_EQ(parsed.value, c.value) << c.text;
        }
    }
}

// The default and a mirror are taken; what could not be fetched over HTTP is named.
TEST(ConfigValues, DownloadAddressesAreHttpOrHttpsOnly) {
    EXPECT_EQ(parse_download_url(config_default(ConfigKey::SteamcmdDownloadUrl)).value,
              QUrl(QStringLiteral("https://steamcdn-a.akamaihd.net/client/installer/steamcmd.zip")));
    // Blanks around the address are trimmed, and the scheme may be in capitals.
    for (const char* good : {"http://mirror.example.cn/steamcmd.zip", " HTTPS://127.0.0.1:8080/a/steamcmd.zip "})
        EXPECT_TRUE(parse_download_url(QString::fromUtf8(good)).ok()) << good;
    // The scheme alone is not enough: an address without a host, or with a blank inside the host,
    // is refused as well.
    for (const char* bad : {"file:///C:/steamcmd.zip", "ftp://mirror/steamcmd.zip", "", "steamcmd.zip",
                            "http://", "https:///steamcmd.zip", "javascript:alert(1)", "http://exa mple/"}) {
        EXPECT_EQ(parse_download_url(QString::fromUtf8(bad)).error, QStringLiteral("网址无效：") + QString::fromUtf8(bad))
            << bad;
    }
}

// The save is refused with the first refused member's text, in the file's
// order; the texts are the ones the operator's box shows.
TEST(ConfigValues, TheSaveProblemIsTheFirstRefusedMembersText) {
    // The defaults pass, which the cases below rely on: each changes one member, so the reported
    // problem can only be that member's.
    EXPECT_FALSE(config_save_problem(ConfigTexts()));
    const struct {
        ConfigKey key;
        const char* text;
        const char* problem;
    } cases[] = {
        {ConfigKey::RestartTimes, "04:00,25:00",
         "计划重启时间 \"25:00\" 无效，请使用 HH:MM 格式（例如 04:00），多个时间用逗号分隔"},
        {ConfigKey::RestartReminderMinutes, "15,0", "重启前提醒(分钟) \"0\" 无效，请填写 1-1440 之间的整数，多个用逗号分隔"},
        {ConfigKey::UpdateCheckIntervalMinutes, "0", "检查间隔(分钟) \"0\" 无效，请填写 1-10080 之间的整数"},
        {ConfigKey::BackupKeepCount, "abc", "保留备份数 \"abc\" 无效，请填写 0-10000 之间的整数（0 表示全部保留）"},
        {ConfigKey::BackupIntervalHours, "",
         "自动备份间隔(小时) \"\" 无效，请填写 0-8760 之间的整数（0 表示不自动备份）"},
    };
    for (const auto& c : cases) {
        ConfigTexts texts;
        texts.set(c.key, QString::fromUtf8(c.text));
        EXPECT_EQ(config_save_problem(texts), QString::fromUtf8(c.problem)) << c.text;
    }
    // Set in the reverse of the expected order, so the result shows that the answer does not
    // follow the order in which members were set.
    ConfigTexts both;
    both.set(ConfigKey::BackupIntervalHours, QStringLiteral("x"));
    both.set(ConfigKey::RestartTimes, QStringLiteral("4点"));
    // value_or turns a missing problem into an empty text, so the check fails instead of reading
    // an empty optional.
    EXPECT_TRUE(config_save_problem(both).value_or(QString()).startsWith(QStringLiteral("计划重启时间 \"4点\"")));

    // Members without a check are saved as typed: the start checks its own.
    ConfigTexts unchecked;
    for (const ConfigKey key : {ConfigKey::Port, ConfigKey::SaveWaitSeconds, ConfigKey::AutoCheckUpdates,
                                ConfigKey::RestartReminderText})
        unchecked.set(key, QStringLiteral("?\""));
    EXPECT_FALSE(config_save_problem(unchecked));
}

// What a start puts on the command line: plain ASCII digits in range, as it
// has always taken them; anything else is nothing, which the start refuses.
TEST(ConfigValues, PortsPlayerLimitsAndModIdsTakePlainDigitsOnly) {
    // Ports run from 1 to 65535 and player limits from 1 to 1000, which is why 1001 is a port but
    // no limit. Leading zeros are taken up to nine digits in all: "000007777" is 7777, while one
    // more zero makes it nothing.
    const struct {
        const char* text;
        std::optional<int> port;
        std::optional<int> players;
    } numbers[] = {
        {"1", 1, 1},
        {"70", 70, 70},
        {"1000", 1000, 1000},
        {"1001", 1001, std::nullopt},
        {"65535", 65535, std::nullopt},
        {"000007777", 7777, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"65536", std::nullopt, std::nullopt},
        {"0000007777", std::nullopt, std::nullopt},  // ten digits
        {"", std::nullopt, std::nullopt},
        {" 7777", std::nullopt, std::nullopt},
        {"+7777", std::nullopt, std::nullopt},
        {"７７７７", std::nullopt, std::nullopt},  // full-width digits
        {"70.5", std::nullopt, std::nullopt},
        {"-5", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const auto& c : numbers) {
        const auto port = parse_port(QString::fromUtf8(c.text));
        // Wrapped again as an optional int, to compare with the type used in the table.
        EXPECT_EQ(port ? std::optional<int>(*port) : std::nullopt, c.port) << c.text;
        EXPECT_EQ(parse_player_limit(QString::fromUtf8(c.text)), c.players) << c.text;
    }
    const struct {
        const char* text;
        std::optional<QStringList> ids;
    } mods[] = {
        {"", QStringList()},
        {"12345", QStringList{QStringLiteral("12345")}},
        {"12345,022333,9", QStringList{QStringLiteral("12345"), QStringLiteral("022333"), QStringLiteral("9")}},
        {"123,", std::nullopt},
        {",123", std::nullopt},
        {"123, 456", std::nullopt},
        {"123 -NoBattlEye", std::nullopt},
        {"123，456", std::nullopt},  // full-width comma
    };
    for (const auto& c : mods) EXPECT_EQ(parse_mod_ids(QString::fromUtf8(c.text)), c.ids) << c.text;
}

}  // namespace
