// A stop saves the world over RCON and lets the server end by itself; only
// when that fails is it ended from outside. The server here is the fake that
// speaks RCON and writes its save as the real one does.
#include <gtest/gtest.h>

#include <QFile>

#include "support/qt_print.h"
#include "support/system_kind.h"
#include "supervised.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;
using Behaviour = QMap<QString, QString>;

const QString SAVING = QStringLiteral("正在保存世界...");
const QString SAVED = QStringLiteral("世界已保存");
const QString CLOSING = QStringLiteral("正在关闭服务器...");
const QString STOPPED = QStringLiteral("服务器已停止");
const QString FORCED = QStringLiteral("服务器已被强制终止");
const QString EXIT_LINE = QStringLiteral("服务器进程已退出 (退出代码: ");

TEST(GracefulStop, SavesThenAsksTheServerToExitAndItEndsByItself) {
    // The save is confirmed by the log line, by the save file settling, or by both.
    for (const char* leaves : {"log", "ark", "both"}) {
        SCOPED_TRACE(leaves);
        Supervised s;
        start_server(s, {{QStringLiteral("save_ms"), QStringLiteral("300")},
                         {QStringLiteral("save_leaves"), QString::fromLatin1(leaves)},
                         {QStringLiteral("exit_ms"), QStringLiteral("100")},
                         {QStringLiteral("exit_code"), QStringLiteral("0")},
                         // Only RCON ends it: a termination would show.
                         {QStringLiteral("ignore_term"), QStringLiteral("1")}});
        // An earlier save's line is no confirmation of this one.
        QDir().mkpath(QFileInfo(s.dir.context.paths.server_log_file).path());
        QFile log(s.dir.context.paths.server_log_file);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("[2026.12.15-09.00.00:000][  0]World Save Complete\r\n");
        log.close();
        s.lines().clear();

        std::vector<ServerState> states;
        QObject::connect(s.supervisor.get(), &ServerSupervisor::state_changed,
                         [&](ServerState state) { states.push_back(state); });
        s.operations->stop();
        EXPECT_EQ(s.supervisor->state(), ServerState::Saving);
        ASSERT_TRUE(s.run_until([&] { return s.lines().contains(STOPPED); }));

        EXPECT_EQ(fake_server_commands(s.exe()), (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit")}));
        EXPECT_EQ(s.lines(), (QStringList{SAVING, SAVED, CLOSING, EXIT_LINE + QStringLiteral("0)"), STOPPED}));
        EXPECT_EQ(states, (std::vector<ServerState>{ServerState::Saving, ServerState::Stopping, ServerState::Stopped}));
        EXPECT_TRUE(s.boxes().empty());
    }
}

TEST(GracefulStop, RestartAndTheStopBeforeAnUpdateSaveFirstToo) {
    Supervised s;
    start_server(s, {{QStringLiteral("exit_ms"), QStringLiteral("50")}});
    s.restart();
    ASSERT_TRUE(s.run_until([&] { return fake_program_runs(s.exe()).size() == 2; }));
    EXPECT_EQ(fake_server_commands(s.exe()), (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit")}));
    EXPECT_LT(s.lines().indexOf(SAVED), s.lines().indexOf(QStringLiteral("正在重启服务器...")));

    install_fake_program(s.dir.context.paths.steamcmd_exe, {{QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    s.dir.boxes.answers = {true};
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Running; }));
    s.update();
    ASSERT_TRUE(s.run_until([&] { return fake_program_runs(s.dir.context.paths.steamcmd_exe).size() == 1; }));
    EXPECT_EQ(s.lines().count(SAVED), 2);
    EXPECT_EQ(s.count_starting_with(QStringLiteral("无法通过 RCON")), 0);
}

// Each way the save can fail ends in the fallback with its reason: the server
// is terminated, and killed when it ignores that.
TEST(GracefulStop, AFailedSaveFallsBackToEndingTheServerFromOutside) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        QString password;
        QString reason_start;
    };
    const Case cases[] = {
        {"rcon never answers", {{QStringLiteral("rcon_silent"), QStringLiteral("1")}}, QStringLiteral("admin pw"),
         QStringLiteral("无法通过 RCON 保存世界：")},
        {"the save is never confirmed", {{QStringLiteral("save_leaves"), QStringLiteral("none")}},
         QStringLiteral("admin pw"), QStringLiteral("无法通过 RCON 保存世界：5 秒内未确认存档完成")},
        {"no admin password", {{QStringLiteral("linger_ms"), QStringLiteral("-1")}}, QString(),
         QStringLiteral("无法通过 RCON 保存世界：未设置管理员密码")},
        {"the server ignores DoExit", {{QStringLiteral("ignore_doexit"), QStringLiteral("1")}},
         QStringLiteral("admin pw"), QStringLiteral("无法通过 RCON 关闭服务器：服务器在 7 秒内未退出")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Supervised s;
        s.set_field(ConfigKey::SaveWaitSeconds, QStringLiteral("5"));
        s.set_field(ConfigKey::ExitWaitSeconds, QStringLiteral("7"));
        Behaviour behaviour = c.behaviour;
        behaviour[QStringLiteral("ignore_term")] = QStringLiteral("1");
        s.install_rcon_server(behaviour, c.password);
        s.start();
        ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

        s.operations->stop();
        ASSERT_TRUE(s.run_until([&] { return s.count_starting_with(c.reason_start) == 1; }, 200s));
        EXPECT_EQ(s.supervisor->state(), ServerState::Stopping);
        // Windows: the console is asked to close first, STOP_WAIT before the terminate.
        ASSERT_TRUE(s.run_until([&] { return !s.supervisor->server_pid(); }, 60s, 100ms));
        EXPECT_EQ(s.lines().last(), on_windows() ? STOPPED : FORCED);
        EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
        EXPECT_FALSE(s.lines().contains(SAVED) && c.password.isEmpty());
    }
}

TEST(GracefulStop, TheServerEndingDuringTheSaveEndsTheStop) {
    Supervised s;
    start_server(s, {{QStringLiteral("save_ms"), QStringLiteral("60000")}, {QStringLiteral("linger_ms"), QStringLiteral("800")}});
    s.operations->stop();
    ASSERT_TRUE(s.run_until([&] { return s.lines().contains(STOPPED); }, 60s, 5ms));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    // Nothing of the stop is left to fire later.
    const QStringList lines = s.lines();
    s.run_until([] { return false; }, 10min, 1s);
    EXPECT_EQ(s.lines(), lines);
    EXPECT_EQ(s.count_starting_with(EXIT_LINE), 1);
}

}  // namespace
