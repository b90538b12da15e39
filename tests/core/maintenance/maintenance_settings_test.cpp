/*
 * Checks how a reminder template becomes one chat line and how wall-clock times in a zone become
 * moments in epoch milliseconds. Expected moments come from at(), so both sides compare as plain
 * numbers; the daylight saving test instead reads the result back in its zone.
 */
#include "core/maintenance/maintenance_settings.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

std::vector<QTime> times(std::initializer_list<QTime> list) { return list; }

TEST(MaintenanceSettings, ReminderMessageFillsTheMinutesOnOneLine) {
    EXPECT_EQ(reminder_message(QStringLiteral("服务器将在 {minutes} 分钟后重启，请及时下线"), 5),
              QStringLiteral("服务器将在 5 分钟后重启，请及时下线"));
    // Each placeholder is filled, the line break between the words becomes one space and the one
    // at the end is dropped.
    EXPECT_EQ(reminder_message(QStringLiteral("{minutes}…{minutes}\r\n再见\n"), 15), QStringLiteral("15…15 再见"));
}

qint64 at(const QTimeZone& zone, int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toMSecsSinceEpoch();
}

TEST(MaintenanceSettings, DailyTimesFallInTheHalfOpenSpan) {
    const QTimeZone utc = QTimeZone::utc();
    const auto both = times({QTime(4, 0), QTime(16, 0)});
    // The start is excluded and the end included: 04:00 on 1 May is left out, 04:00 on 2 May is
    // in. Spans laid end to end therefore neither repeat a moment nor lose one.
    EXPECT_EQ(daily_times_between(both, at(utc, 2026, 5, 1, 4, 0), at(utc, 2026, 5, 2, 4, 0), utc),
              (std::vector<qint64>{at(utc, 2026, 5, 1, 16, 0), at(utc, 2026, 5, 2, 4, 0)}));
    EXPECT_TRUE(daily_times_between(both, at(utc, 2026, 5, 1, 4, 1), at(utc, 2026, 5, 1, 15, 59), utc).empty());
    EXPECT_TRUE(daily_times_between({}, 0, at(utc, 2026, 5, 1, 0, 0), utc).empty());

    // In local time: 04:00 in Shanghai is 20:00 UTC the day before.
    const QTimeZone shanghai("Asia/Shanghai");
    ASSERT_TRUE(shanghai.isValid());
    EXPECT_EQ(daily_times_between(times({QTime(4, 0)}), at(utc, 2026, 5, 1, 19, 0), at(utc, 2026, 5, 1, 21, 0), shanghai),
              std::vector<qint64>{at(utc, 2026, 5, 1, 20, 0)});
}

TEST(MaintenanceSettings, ADailyTimeFallsOnceOnTheDaysTheClockIsPutForwardOrBack) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const auto half_past_two = times({QTime(2, 30)});
    // In March the clock jumps from 02:00 to 03:00, so 02:30 does not exist; in October 02:30
    // comes twice.
    for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        const qint64 start = QDateTime(day, QTime(0, 0), berlin).toMSecsSinceEpoch();
        const qint64 end = QDateTime(day, QTime(23, 0), berlin).toMSecsSinceEpoch();
        const auto moments = daily_times_between(half_past_two, start, end, berlin);
        ASSERT_EQ(moments.size(), 1u) << qPrintable(day.toString());
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(moments[0], berlin);
        EXPECT_EQ(local.date(), day);
        // The bounds leave open how the missing 02:30 is shifted, up to 03:30.
        EXPECT_GE(local.time(), QTime(2, 0));
        EXPECT_LE(local.time(), QTime(3, 30));
    }
}

}  // namespace
