// Update checks and automatic updates through the supervisor, with the fake
// steamcmd printing app information shaped like the real one's (newest public
// build 12345678) and the fake server speaking RCON.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "scheduled.h"
#include "support/qt_print.h"

namespace {

const QString NEWEST = QStringLiteral("12345678");

// The manifest steamcmd leaves for `build_id`, as the fake's escaped text.
QString manifest_text(const QString& build_id) {
    return QStringLiteral("\"AppState\"\\n{\\n  \"appid\"  \"2430930\"\\n  \"StateFlags\"  \"4\"\\n  \"buildid\"  \"%1\"\\n}\\n")
        .arg(build_id);
}

struct Updating : Scheduled {
    // The server is installed at build 12000000; steamcmd prints the app
    // information and leaves the newest build's manifest when it ends, and
    // the update run (its second start) exits with `update_exit_code`.
    explicit Updating(int update_exit_code = 0, const QString& restart_times = QString(),
                      QMap<QString, QString> steamcmd = {})
        : Scheduled(restart_times) {
        const PathTable& paths = s.dir.context.paths;
        s.dir.write(QStringLiteral("steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/steamapps/"
                                   "appmanifest_2430930.acf"),
                    manifest_text(QStringLiteral("12000000")).replace(QStringLiteral("\\n"), QStringLiteral("\n")).toUtf8());
        EXPECT_TRUE(QFileInfo::exists(paths.server_manifest_file)) << paths.server_manifest_file.toStdString();
        steamcmd.insert(QStringLiteral("stdout_file"),
                        QFileInfo(QStringLiteral(KEY_VALUES_FIXTURES "/app_info_print_2430930.txt")).absoluteFilePath());
        // A failed update leaves the manifest of the build installed before.
        if (update_exit_code == 0) {
            steamcmd.insert(QStringLiteral("write_file"), paths.server_manifest_file);
            steamcmd.insert(QStringLiteral("write_text"), manifest_text(NEWEST));
        }
        steamcmd.insert(QStringLiteral("exit_codes"), QStringLiteral("0,%1").arg(update_exit_code));
        install_fake_program(paths.steamcmd_exe, steamcmd);
        // The server program is there, whether it runs or not.
        s.install_rcon_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}});
        scheduler = std::make_unique<MaintenanceScheduler>(s.dir.context, *s.store, *s.supervisor, *s.operations,
                                                           *s.console, QTimeZone::utc());
    }
    ~Updating() { remove_fake_program(s.dir.context.paths.steamcmd_exe); }

    std::vector<FakeRun> steamcmd_runs() const { return fake_program_runs(s.dir.context.paths.steamcmd_exe); }
    bool wait_until_idle() {
        return s.run_until([&] { return !s.operations->update_check_running() &&
                                        s.supervisor->state() != ServerState::Updating; }, 5min);
    }
    // Where `line` first stands in the log; -1 when it does not.
    qsizetype line_index(const QString& line) const { return s.dir.log_lines.indexOf(line); }
};

TEST(UpdateCheck, ShowsTheInstalledAndTheNewestBuild) {
    Updating t;
    EXPECT_EQ(t.scheduler->version_text(), QStringLiteral("服务器版本: 12000000"));
    t.scheduler->check_for_update();
    EXPECT_TRUE(t.s.operations->update_check_running());
    ASSERT_TRUE(t.wait_until_idle());
    EXPECT_EQ(t.scheduler->version_text(), QStringLiteral("服务器版本: 12000000 → 有可用更新: 12345678"));
    EXPECT_EQ(t.s.lines(), (QStringList{QStringLiteral("正在检查更新..."),
                                        QStringLiteral("服务器版本: 12000000 → 有可用更新: 12345678")}));
    // Found, but updating by itself is off: nothing else runs.
    EXPECT_EQ(t.steamcmd_runs().size(), 1u);
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Stopped);

    // The fake left the newest build's manifest: the next check finds it current.
    t.scheduler->check_for_update();
    ASSERT_TRUE(t.wait_until_idle());
    EXPECT_EQ(t.scheduler->version_text(), QStringLiteral("服务器版本: 12345678 (已是最新)"));
}

TEST(UpdateCheck, AFailedCheckIsLoggedAndChangesNothing) {
    Updating t;
    install_fake_program(t.s.dir.context.paths.steamcmd_exe, {{QStringLiteral("exit_code"), QStringLiteral("5")}});
    t.scheduler->check_for_update();
    ASSERT_TRUE(t.wait_until_idle());
    EXPECT_EQ(t.s.lines().last(), QStringLiteral("检查更新失败：steamcmd 退出代码 5"));
    EXPECT_EQ(t.scheduler->version_text(), QStringLiteral("服务器版本: 12000000"));

    remove_fake_program(t.s.dir.context.paths.steamcmd_exe);
    t.scheduler->check_for_update();
    ASSERT_TRUE(t.wait_until_idle());
    EXPECT_EQ(t.s.lines().last(), QStringLiteral("检查更新失败：未找到 steamcmd.exe"));
    EXPECT_TRUE(t.s.dir.boxes.shown.empty());
}

TEST(AutomaticUpdate, AFoundUpdateOfAStoppedServerRunsAtOnceAndDoesNotStartIt) {
    Updating t;
    t.s.set_field(ConfigKey::AutoUpdateWhenFound, QStringLiteral("true"));
    t.scheduler->check_for_update();
    ASSERT_TRUE(t.s.run_until([&] { return t.steamcmd_runs().size() == 2 &&
                                           t.s.supervisor->state() == ServerState::Stopped; }, 5min));
    EXPECT_TRUE(t.s.lines().contains(QStringLiteral("发现可用更新，正在更新服务器")));
    EXPECT_TRUE(t.steamcmd_runs()[1].args.contains(QStringLiteral("+app_update")));
    EXPECT_EQ(t.s.lines().last(), QStringLiteral("服务器下载/更新完成"));
    EXPECT_EQ(t.scheduler->version_text(), QStringLiteral("服务器版本: 12345678 (已是最新)"));
    EXPECT_EQ(fake_program_runs(t.s.exe()).size(), 0u);
    // Nobody is at the keyboard: no box waits for an answer.
    EXPECT_TRUE(t.s.dir.boxes.shown.empty());
}

TEST(AutomaticUpdate, AFoundUpdateOfARunningServerStartsTheCountdownWithTheUpdate) {
    Updating t;
    t.s.set_field(ConfigKey::AutoUpdateWhenFound, QStringLiteral("true"));
    t.start_server();
    t.scheduler->check_for_update();
    ASSERT_TRUE(t.wait_for_line(reminder(10)));
    EXPECT_TRUE(t.s.lines().contains(QStringLiteral("发现可用更新，将倒计时重启服务器并更新")));
    EXPECT_TRUE(t.scheduler->countdown_running());
    EXPECT_TRUE(t.scheduler->schedule_text().endsWith(QStringLiteral("（重启时更新）")));
    EXPECT_EQ(t.steamcmd_runs().size(), 1u);
}

// An automatic update that fails is not tried again at every check: each try
// would stop the server, back up and start it again.
TEST(AutomaticUpdate, AFailedUpdateOfABuildIsNotTriedAgainAtTheNextCheck) {
    Updating t(2);
    t.s.set_field(ConfigKey::AutoUpdateWhenFound, QStringLiteral("true"));
    const QString backing_off =
        QStringLiteral("自动更新到版本 12345678 失败，将不再自动更新到这个版本；有更新的版本或手动更新成功后恢复");
    t.scheduler->check_for_update();
    ASSERT_TRUE(t.s.run_until([&] { return t.steamcmd_runs().size() == 2 &&
                                           t.s.supervisor->state() == ServerState::Stopped; }, 5min));
    ASSERT_TRUE(t.s.run_until([&] { return t.s.lines().contains(backing_off); }, 10s));
    for (int check = 0; check < 2; ++check) {
        t.scheduler->check_for_update();
        ASSERT_TRUE(t.wait_until_idle());
        QTest::qWait(20);
    }
    EXPECT_EQ(t.steamcmd_runs().size(), 4u);  // the update ran once; the checks
    EXPECT_EQ(t.s.lines().count(backing_off), 1);
    EXPECT_EQ(t.s.lines().count(QStringLiteral("发现可用更新，正在更新服务器")), 1);
    EXPECT_TRUE(t.s.dir.boxes.shown.empty());
}

// A stop pressed while a scheduled update waits for a running check: the
// server stays stopped after the update.
TEST(AutomaticUpdate, AStopWhileTheUpdateWaitsForACheckKeepsTheServerStopped) {
    Updating t(0, QString(), {{QStringLiteral("linger_ms"), QStringLiteral("3000")}});
    t.start_server();
    t.scheduler->check_for_update();
    t.s.operations->restart_for_maintenance(true);
    ASSERT_TRUE(t.s.run_until([&] { return t.s.supervisor->state() == ServerState::Updating; }, 60s, 5ms));
    ASSERT_TRUE(t.s.operations->update_check_running());
    t.s.operations->stop();
    EXPECT_EQ(t.s.lines().last(), QStringLiteral("更新完成后将不再启动服务器"));
    ASSERT_TRUE(t.s.run_until([&] { return t.steamcmd_runs().size() == 2 &&
                                           t.s.supervisor->state() == ServerState::Stopped; }, 5min));
    t.s.clock.advance(10s);
    QTest::qWait(50);
    EXPECT_EQ(fake_program_runs(t.s.exe()).size(), 1u);
    EXPECT_EQ(t.s.supervisor->state(), ServerState::Stopped);
}

// The daily restart with "重启时自动更新": the countdown's check finds the
// update; at the restart the server is saved and stopped, updated, and
// started again, also after a failed update (on the old build).
TEST(AutomaticUpdate, TheScheduledRestartUpdatesBetweenTheStopAndTheStart) {
    for (const int update_exit_code : {0, 2}) {
        SCOPED_TRACE(update_exit_code);
        Updating t(update_exit_code, QStringLiteral("06:00"));
        t.s.set_field(ConfigKey::AutoUpdateOnRestart, QStringLiteral("true"));
        t.start_server();
        t.advance_to(t.at(5, 50));
        ASSERT_TRUE(t.wait_for_line(reminder(10)));
        ASSERT_TRUE(t.wait_until_idle());
        ASSERT_TRUE(t.s.lines().contains(QStringLiteral("服务器版本: 12000000 → 有可用更新: 12345678")));
        for (const int minutes : {5, 1}) {
            t.advance_to(t.at(6, 0) - minutes * 60'000);
            ASSERT_TRUE(t.wait_for_line(reminder(minutes)));
        }
        t.advance_to(t.at(6, 0));
        ASSERT_TRUE(t.s.run_until([&] { return fake_program_runs(t.s.exe()).size() == 2 &&
                                               t.s.supervisor->state() == ServerState::Running; }, 5min));

        const qsizetype restart = t.line_index(QStringLiteral("计划重启时间已到，正在重启并更新服务器"));
        const qsizetype stopped = t.line_index(QStringLiteral("服务器已停止"));
        const qsizetype updating = t.line_index(QStringLiteral("开始下载/更新服务器..."));
        const qsizetype outcome = t.line_index(update_exit_code == 0
                                                   ? QStringLiteral("服务器下载/更新完成")
                                                   : QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 2"));
        const qsizetype started = t.line_index(t.s.started_line());
        EXPECT_LT(-1, restart);
        EXPECT_LT(restart, stopped);
        EXPECT_LT(stopped, updating);
        EXPECT_LT(updating, outcome);
        EXPECT_LT(outcome, started);
        EXPECT_EQ(t.steamcmd_runs().size(), 2u);
        EXPECT_TRUE(t.s.dir.boxes.shown.empty());
    }
}

}  // namespace
