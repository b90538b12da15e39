// The maintenance schedule drives the fake server that speaks RCON, on a
// clock the tests move: reminders in the game's chat at the right minutes,
// the restart at its time, and what happens when the server is stopped, the
// countdown is cancelled or the machine sleeps through it.
#include "core/maintenance/maintenance_scheduler.h"

#include <gtest/gtest.h>

#include "core/server/supervised.h"
#include "support/qt_print.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;

const QString SKIPPED = QStringLiteral("计划重启时间已到，服务器未在运行，已跳过");
const QString CANCELLED = QStringLiteral("已取消计划重启");
const QString RESTARTING = QStringLiteral("计划重启时间已到，正在重启服务器");
const QString COUNTDOWN_OVER = QStringLiteral("重启倒计时结束，正在重启服务器");
const QString SAVING = QStringLiteral("正在保存世界...");

QString reminder(int minutes) { return QStringLiteral("已发送重启提醒：还有 %1 分钟").arg(minutes); }
QString chat(int minutes) { return QStringLiteral("ServerChat 还有 %1 分钟").arg(minutes); }

// A supervisor over the fake server and a scheduler in UTC. The clock starts
// at 05:46:40; the daily restart is at 06:00, with reminders 10, 5 and 1
// minutes before.
struct Scheduled {
    explicit Scheduled(const QString& restart_times = QStringLiteral("06:00")) {
        s.set_field("restart_times", restart_times);
        s.set_field("restart_reminder_minutes", QStringLiteral("10,5,1"));
        s.set_field("restart_reminder_text", QStringLiteral("还有 {minutes} 分钟"));
        s.set_field("auto_update_on_restart", QStringLiteral("false"));
        scheduler = std::make_unique<MaintenanceScheduler>(s.dir.context, *s.store, *s.supervisor, QTimeZone::utc());
    }
    ~Scheduled() { scheduler.reset(); }

    void start_server() {
        s.install_rcon_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}});
        s.supervisor->start();
        ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
        s.lines().clear();
    }
    // The moment hh:mm:ss of the clock's first day.
    qint64 at(int hour, int minute, int second = 0) const {
        const QDate day = QDateTime::fromMSecsSinceEpoch(s.clock.now_ms(), QTimeZone::utc()).date();
        return QDateTime(day, QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch();
    }
    // Moves the clock to `when` as time passes, without waiting for answers.
    void advance_to(qint64 when) { s.clock.advance(std::chrono::milliseconds(when - s.clock.now_ms())); }
    // Runs the event loop, the clock moving on a little, until the log holds
    // `line`: an RCON answer counts as whole after a quiet moment on the clock.
    bool wait_for_line(const QString& line, int count = 1) {
        return s.run_until([&] { return s.lines().count(line) >= count; }, 10s, 5ms);
    }
    bool wait_for_chat(const QString& command) {
        return s.run_until([&] { return chats().contains(command); }, 10s, 5ms);
    }
    // Moves the clock to `when` at once, as a machine that slept until then.
    void sleep_until(qint64 when) { s.clock.jump(std::chrono::milliseconds(when - s.clock.now_ms())); }
    QStringList chats() const {
        QStringList said;
        for (const QString& command : fake_server_commands(s.exe()))
            if (command.startsWith(QStringLiteral("ServerChat "))) said << command;
        return said;
    }

    Supervised s;
    std::unique_ptr<MaintenanceScheduler> scheduler;
};

TEST(ScheduledRestart, TellsThePlayersAtEachReminderAndRestartsAtItsTime) {
    Scheduled t;
    t.start_server();
    EXPECT_EQ(t.scheduler->schedule_text(), QStringLiteral("下次计划重启: 12-06 06:00"));

    t.advance_to(t.at(5, 49, 59));
    EXPECT_TRUE(t.chats().isEmpty());
    EXPECT_FALSE(t.scheduler->countdown_running());
    for (const int minutes : {10, 5, 1}) {
        t.advance_to(t.at(6, 0) - minutes * 60'000);
        ASSERT_TRUE(t.wait_for_line(reminder(minutes))) << minutes;
        EXPECT_EQ(t.chats().last(), chat(minutes));
        EXPECT_TRUE(t.scheduler->countdown_running());
    }
    EXPECT_EQ(t.scheduler->schedule_text(), QStringLiteral("重启倒计时: 01:00"));

    const qint64 first_pid = *t.s.supervisor->server_pid();
    t.advance_to(t.at(5, 59, 59));
    EXPECT_FALSE(t.s.lines().contains(RESTARTING));
    t.advance_to(t.at(6, 0));
    EXPECT_EQ(t.s.lines().mid(t.s.lines().size() - 2), (QStringList{RESTARTING, SAVING}));
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Saving);
    // The graceful restart: saved, exited, started again.
    ASSERT_TRUE(t.s.run_until([&] { return wait_for_fake_runs(t.s.exe(), 2, 0) &&
                                           t.s.supervisor->state() == ServerState::Running; }, 5min));
    EXPECT_NE(*t.s.supervisor->server_pid(), first_pid);
    EXPECT_TRUE(t.s.lines().contains(QStringLiteral("世界已保存")));
    EXPECT_EQ(t.chats(), (QStringList{chat(10), chat(5), chat(1)}));
    EXPECT_EQ(t.scheduler->schedule_text(), QStringLiteral("下次计划重启: 12-07 06:00"));
}

TEST(ScheduledRestart, IsSkippedWhenTheServerIsNotRunning) {
    Scheduled t;
    t.advance_to(t.at(6, 0, 30));
    EXPECT_EQ(t.s.lines(), QStringList{SKIPPED});
    EXPECT_FALSE(t.s.supervisor->server_pid());
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Stopped);
    EXPECT_TRUE(t.s.dir.boxes.shown.empty());
}

TEST(ScheduledRestart, ACancelledCountdownTellsThePlayersAndLeavesTheNextTimeAlone) {
    Scheduled t(QStringLiteral("06:00,06:30"));
    t.start_server();
    const qint64 pid = *t.s.supervisor->server_pid();
    t.advance_to(t.at(5, 50));
    ASSERT_TRUE(t.wait_for_line(reminder(10)));

    t.scheduler->cancel_countdown();
    EXPECT_EQ(t.s.lines().last(), CANCELLED);
    ASSERT_TRUE(t.wait_for_chat(QStringLiteral("ServerChat 服务器重启已取消")));
    EXPECT_FALSE(t.scheduler->countdown_running());

    // Neither a reminder nor the restart of 06:00 follows.
    t.advance_to(t.at(6, 10));
    QTest::qWait(100);
    EXPECT_EQ(t.chats(), (QStringList{chat(10), QStringLiteral("ServerChat 服务器重启已取消")}));
    EXPECT_EQ(*t.s.supervisor->server_pid(), pid);
    EXPECT_FALSE(t.s.lines().contains(RESTARTING));

    // 06:30 has its own countdown.
    t.advance_to(t.at(6, 20));
    ASSERT_TRUE(t.wait_for_line(reminder(10), 2));
    EXPECT_TRUE(t.scheduler->countdown_running());
}

TEST(ScheduledRestart, WhatFellDueWhileTheMachineSleptIsNotDoneLate) {
    // Asleep over the 10 and 5 minute reminders: only the 1 minute one is told.
    {
        Scheduled t;
        t.start_server();
        t.advance_to(t.at(5, 48));
        t.sleep_until(t.at(5, 56));
        t.advance_to(t.at(5, 59));
        ASSERT_TRUE(t.wait_for_line(reminder(1)));
        EXPECT_EQ(t.chats(), QStringList{chat(1)});
        t.advance_to(t.at(6, 0));
        EXPECT_EQ(t.s.lines().mid(t.s.lines().size() - 2), (QStringList{RESTARTING, SAVING}));
    }
    // Asleep over the restart itself: it does not happen after waking.
    {
        Scheduled t;
        t.start_server();
        const qint64 pid = *t.s.supervisor->server_pid();
        t.advance_to(t.at(5, 50));
        ASSERT_TRUE(t.wait_for_line(reminder(10)));
        t.sleep_until(t.at(7, 15));
        t.advance_to(t.at(7, 16));
        QTest::qWait(100);
        EXPECT_EQ(t.s.lines().last(), QStringLiteral("重启时间在计算机休眠期间已过，已跳过这次重启"));
        EXPECT_FALSE(t.s.lines().contains(RESTARTING));
        EXPECT_EQ(*t.s.supervisor->server_pid(), pid);
        EXPECT_FALSE(t.scheduler->countdown_running());
        EXPECT_EQ(t.chats(), QStringList{chat(10)});
    }
}

TEST(ScheduledRestart, ACountdownOpenedLateDoesNotTellAPassedReminder) {
    // The times are set at 05:57: the 10 and 5 minute reminders have passed.
    Scheduled t{QString()};
    t.start_server();
    t.advance_to(t.at(5, 57));
    t.s.set_field("restart_times", QStringLiteral("06:00"));
    t.advance_to(t.at(5, 59));
    ASSERT_TRUE(t.wait_for_line(reminder(1)));
    EXPECT_EQ(t.chats(), QStringList{chat(1)});
}

TEST(CountdownRestart, StartsFromTheLongestReminderNow) {
    Scheduled t{QString()};
    t.scheduler->start_countdown_now();
    ASSERT_EQ(t.s.boxes().size(), 1u);
    EXPECT_EQ(t.s.boxes()[0].kind, Kind::Warning);
    EXPECT_EQ(t.s.boxes()[0].text, QStringLiteral("服务器未在运行！"));
    EXPECT_FALSE(t.scheduler->countdown_running());

    t.start_server();
    const qint64 start = t.s.clock.now_ms();
    t.scheduler->start_countdown_now();
    ASSERT_TRUE(t.wait_for_line(reminder(10)));
    EXPECT_EQ(t.scheduler->schedule_text(), QStringLiteral("重启倒计时: 10:00"));
    t.advance_to(start + 5 * 60'000);
    ASSERT_TRUE(t.wait_for_line(reminder(5)));
    t.advance_to(start + 9 * 60'000);
    ASSERT_TRUE(t.wait_for_line(reminder(1)));
    t.advance_to(start + 10 * 60'000);
    EXPECT_EQ(t.s.lines().mid(t.s.lines().size() - 2), (QStringList{COUNTDOWN_OVER, SAVING}));
    EXPECT_EQ(t.chats(), (QStringList{chat(10), chat(5), chat(1)}));
    ASSERT_TRUE(t.s.run_until([&] { return wait_for_fake_runs(t.s.exe(), 2, 0) &&
                                           t.s.supervisor->state() == ServerState::Running; }, 5min));
}

}  // namespace
