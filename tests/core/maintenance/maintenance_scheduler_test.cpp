// The maintenance schedule drives the fake server that speaks RCON, on a
// clock the tests move: reminders in the game's chat at the right minutes,
// the restart at its time, and what happens when the server is stopped, the
// countdown is cancelled or the machine sleeps through it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "core/backup/backup_archive.h"
#include "scheduled.h"
#include "support/qt_print.h"

namespace {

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

// The news of a restart (the webhook's "计划重启") goes out only once the
// restart is under way, not when the operations refuse it.
TEST(ScheduledRestart, IsToldOfOnlyOnceItHasBegun) {
    Scheduled t(QStringLiteral("06:00,06:30"));
    t.start_server();
    QSignalSpy restarting(t.scheduler.get(), &MaintenanceScheduler::restarting);
    // A start with this could not succeed: the server runs on.
    t.s.set_field(ConfigKey::Mods, QStringLiteral("not-a-mod"));
    t.advance_to(t.at(6, 0));
    EXPECT_TRUE(t.s.lines().contains(RESTARTING));
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Running);
    EXPECT_EQ(restarting.count(), 0);

    t.s.set_field(ConfigKey::Mods, QString());
    t.advance_to(t.at(6, 30));
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Saving);
    EXPECT_EQ(restarting.count(), 1);
    ASSERT_TRUE(t.s.run_until(
        [&] {
            return wait_for_fake_runs(t.s.exe(), 2, 0) && t.s.supervisor->state() == ServerState::Running;
        },
        5min));
    EXPECT_EQ(restarting.count(), 1);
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
    t.s.set_field(ConfigKey::RestartTimes, QStringLiteral("06:00"));
    t.advance_to(t.at(5, 59));
    ASSERT_TRUE(t.wait_for_line(reminder(1)));
    EXPECT_EQ(t.chats(), QStringList{chat(1)});
}

// A restart that falls due while a backup of the running server is under
// way follows the backup; a reminder due during the backup still reaches
// the players.
TEST(ScheduledRestart, WaitsForABackupUnderWayAndItsRemindersStillGoOut) {
    Scheduled t;
    t.write_save();
    t.start_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}, {QStringLiteral("save_ms"), QStringLiteral("1500")}});
    t.advance_to(t.at(5, 50));
    ASSERT_TRUE(t.wait_for_line(reminder(10)));
    t.advance_to(t.at(5, 55));
    ASSERT_TRUE(t.wait_for_line(reminder(5)));

    t.advance_to(t.at(5, 58, 50));
    t.s.operations->backup_now();
    ASSERT_EQ(t.s.supervisor->state(), ServerState::Saving);
    t.advance_to(t.at(5, 59));
    ASSERT_TRUE(t.wait_for_line(reminder(1)));
    t.advance_to(t.at(6, 0));
    EXPECT_TRUE(t.s.lines().contains(QStringLiteral("计划重启时间已到，正在备份，备份完成后重启服务器")));
    ASSERT_TRUE(t.s.run_until([&] { return fake_program_runs(t.s.exe()).size() == 2 &&
                                           t.s.supervisor->state() == ServerState::Running; }, 5min));
    // indexOf() with an expression wants the whole line to match.
    const qsizetype backed_up = t.s.lines().indexOf(QRegularExpression(QStringLiteral("备份完成：.*")));
    EXPECT_LT(-1, backed_up);
    EXPECT_LT(backed_up, t.s.lines().indexOf(RESTARTING));
    EXPECT_EQ(t.chats(), (QStringList{chat(10), chat(5), chat(1)}));
}

// "停止" pressed during that backup calls the restart off: the server is
// not started again once the backup is done.
TEST(ScheduledRestart, AStopDuringTheBackupCallsTheWaitingRestartOff) {
    Scheduled t;
    t.write_save();
    t.start_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}, {QStringLiteral("save_ms"), QStringLiteral("1500")}});
    t.advance_to(t.at(5, 59, 50));
    t.s.operations->backup_now();
    t.advance_to(t.at(6, 0));
    ASSERT_TRUE(t.s.lines().contains(QStringLiteral("计划重启时间已到，正在备份，备份完成后重启服务器")));
    t.s.operations->stop();
    EXPECT_EQ(t.s.lines().last(), QStringLiteral("已取消重启"));
    ASSERT_TRUE(t.s.run_until([&] { return t.s.lines().filter(QRegularExpression(QStringLiteral("^备份完成："))).size() == 1; }, 5min));
    t.s.run_until([] { return false; }, 30s);
    EXPECT_FALSE(t.s.lines().contains(RESTARTING));
    EXPECT_EQ(fake_program_runs(t.s.exe()).size(), 1u);
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Running) << "the stop only called the restart off";
}

TEST(CountdownRestart, StartsFromTheLongestReminderNow) {
    Scheduled t{QString()};
    EXPECT_EQ(t.scheduler->start_countdown_now(),
              (Notice{Notice::Kind::Warning, QStringLiteral("警告"), QStringLiteral("服务器未在运行！")}));
    EXPECT_FALSE(t.scheduler->countdown_running());

    t.start_server();
    const qint64 start = t.s.clock.now_ms();
    EXPECT_EQ(t.scheduler->start_countdown_now(), std::nullopt);
    ASSERT_TRUE(t.wait_for_line(reminder(10)));
    EXPECT_EQ(t.scheduler->schedule_text(), QStringLiteral("重启倒计时: 10:00"));
    // A second press does not start the count again.
    EXPECT_EQ(t.scheduler->start_countdown_now(),
              (Notice{Notice::Kind::Warning, QStringLiteral("警告"), QStringLiteral("重启倒计时已在进行中。")}));
    EXPECT_EQ(t.scheduler->schedule_text(), QStringLiteral("重启倒计时: 10:00"));
    // The core leaves the boxes to the window.
    EXPECT_TRUE(t.s.boxes().empty());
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

namespace {

// Every 自动备份间隔(小时) of running, a backup of kind 定时; none while stopped.
TEST(IntervalBackup, BacksUpEveryIntervalWhileTheServerRuns) {
    Scheduled t{QString()};
    t.s.set_field(ConfigKey::BackupIntervalHours, QStringLiteral("1"));
    t.write_save();

    t.s.clock.advance(3h);  // stopped: nothing
    EXPECT_TRUE(list_backups(t.s.dir.context.paths.backups_dir).empty());

    t.start_server();
    const qint64 started = t.s.clock.now_ms();
    t.advance_to(started + 59 * 60'000);
    EXPECT_FALSE(t.s.lines().contains(QStringLiteral("正在保存世界...")));
    t.advance_to(started + 60 * 60'000 + 1'000);
    ASSERT_TRUE(t.s.run_until([&] { return t.s.count_starting_with(QStringLiteral("备份完成：")) == 1; }, 60s, 5ms));
    const auto backups = list_backups(t.s.dir.context.paths.backups_dir);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].kind, BackupKind::Schedule);
    EXPECT_EQ(fake_server_commands(t.s.exe()), QStringList{QStringLiteral("SaveWorld")});
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Running);
}

// Daily restarts closer together than the interval: a restart pauses the
// count of running time, it does not start it again.
TEST(IntervalBackup, ARestartPausesTheCountRatherThanStartingItAgain) {
    Scheduled t{QString()};
    t.s.set_field(ConfigKey::BackupIntervalHours, QStringLiteral("1"));
    t.write_save();
    t.start_server();
    t.advance_to(t.s.clock.now_ms() + 40 * 60'000);
    t.s.restart();
    ASSERT_TRUE(t.s.run_until([&] { return fake_program_runs(t.s.exe()).size() == 2 &&
                                           t.s.supervisor->state() == ServerState::Running; }, 5min));
    const qint64 restarted = t.s.clock.now_ms();
    t.advance_to(restarted + 19 * 60'000);
    EXPECT_FALSE(t.s.lines().contains(QStringLiteral("正在备份存档（定时）...")));
    t.advance_to(restarted + 21 * 60'000);
    ASSERT_TRUE(t.s.run_until([&] { return t.s.count_starting_with(QStringLiteral("备份完成：")) == 1; }, 60s, 5ms));
    EXPECT_EQ(list_backups(t.s.dir.context.paths.backups_dir).size(), 1u);
}

}  // namespace
