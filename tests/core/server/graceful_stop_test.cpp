// A stop saves the world over RCON and lets the server end by itself; only
// when that fails is it ended from outside. The server here is the fake that
// speaks RCON and writes its save as the real one does.
#include <gtest/gtest.h>

#include <QFile>

#include "core/server/player_count.h"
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

// Started and answering on its RCON port.
void start_server(Supervised& s, const Behaviour& behaviour) {
    s.install_rcon_server(behaviour);
    s.supervisor->start();
    ASSERT_EQ(s.supervisor->state(), ServerState::Running);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
}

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
        s.supervisor->stop();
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
    s.supervisor->restart();
    ASSERT_TRUE(s.run_until([&] { return fake_program_runs(s.exe()).size() == 2; }));
    EXPECT_EQ(fake_server_commands(s.exe()), (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit")}));
    EXPECT_LT(s.lines().indexOf(SAVED), s.lines().indexOf(QStringLiteral("正在重启服务器...")));

    install_fake_program(s.dir.context.paths.steamcmd_exe);
    s.dir.boxes.answers = {true};
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Running; }));
    s.supervisor->update();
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
        s.set_field("save_wait_seconds", QStringLiteral("5"));
        s.set_field("exit_wait_seconds", QStringLiteral("7"));
        Behaviour behaviour = c.behaviour;
        behaviour[QStringLiteral("ignore_term")] = QStringLiteral("1");
        s.install_rcon_server(behaviour, c.password);
        s.supervisor->start();
        ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

        s.supervisor->stop();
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
    s.supervisor->stop();
    ASSERT_TRUE(s.run_until([&] { return s.lines().contains(STOPPED); }, 60s, 5ms));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    // Nothing of the stop is left to fire later.
    const QStringList lines = s.lines();
    s.run_until([] { return false; }, 10min, 1s);
    EXPECT_EQ(s.lines(), lines);
    EXPECT_EQ(s.count_starting_with(EXIT_LINE), 1);
}

// DoExit typed into the tool's own console is the operator's stop, not a
// crash: no automatic restart, no count towards the crash guard. A server
// that does not exit runs on as before.
TEST(RconConsole, DoExitTypedIntoTheConsoleIsAStop) {
    struct Case {
        const char* command;
        bool exits;
    };
    for (const Case& c : {Case{"DoExit", true}, Case{" admincheat  doexit ", true}, Case{"DoExit", false}}) {
        SCOPED_TRACE(c.command);
        SCOPED_TRACE(c.exits);
        Supervised s;
        s.set_field("exit_wait_seconds", QStringLiteral("30"));
        Behaviour behaviour{{QStringLiteral("exit_ms"), QStringLiteral("50")}};
        if (!c.exits) behaviour[QStringLiteral("ignore_doexit")] = QStringLiteral("1");
        start_server(s, behaviour);
        s.lines().clear();
        s.supervisor->run_console_command(QString::fromLatin1(c.command));
        if (c.exits) {
            ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Stopped; }, 60s));
            EXPECT_TRUE(s.lines().contains(STOPPED));
            EXPECT_FALSE(s.lines().contains(QStringLiteral("服务器意外退出 (退出代码: 0)")));
            s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY * 2);
            QTest::qWait(50);
            EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
            EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
        } else {
            EXPECT_EQ(s.supervisor->state(), ServerState::Stopping);
            ASSERT_TRUE(s.run_until([&] { return s.lines().contains(QStringLiteral("服务器在 30 秒内未退出，仍在运行")); },
                                    60s, 50ms));
            EXPECT_EQ(s.supervisor->state(), ServerState::Running);
            // The next stop is a stop of its own, saving first.
            s.supervisor->stop();
            EXPECT_EQ(s.supervisor->state(), ServerState::Saving);
        }
    }
}

TEST(RconConsole, CommandsAndAnswersAreLoggedWithoutThePassword) {
    Supervised s;
    s.supervisor->run_console_command(QStringLiteral("ListPlayers"));
    EXPECT_EQ(s.lines(), QStringList{QStringLiteral("服务器未在运行")});

    start_server(s, {{QStringLiteral("players"), QStringLiteral("0. 玩家一, 0002aa\\n1. Bob, 0002bb\\n")}});
    s.lines().clear();
    s.supervisor->run_console_command(QStringLiteral("ListPlayers"));
    s.supervisor->broadcast(QStringLiteral("重启\n马上"));
    s.supervisor->run_console_command(QStringLiteral("echo admin pw"));
    ASSERT_TRUE(s.run_until([&] { return s.lines().size() >= 7; }));
    // Each command shows as it is sent; answers follow as they come, in order.
    EXPECT_EQ(s.lines(), (QStringList{QStringLiteral("> ListPlayers"), QStringLiteral("> ServerChat 重启 马上"),
                                      QStringLiteral("> echo ********"), QStringLiteral("0. 玩家一, 0002aa"),
                                      QStringLiteral("1. Bob, 0002bb"),
                                      QStringLiteral("Server received, But no response!!"),
                                      QStringLiteral("Server received, But no response!!")}));
    EXPECT_EQ(fake_server_commands(s.exe()), (QStringList{QStringLiteral("ListPlayers"),
                                                          QStringLiteral("ServerChat 重启 马上"),
                                                          QStringLiteral("echo admin pw")}));
    for (const QString& line : s.lines()) EXPECT_FALSE(line.contains(QStringLiteral("admin pw"))) << line.toStdString();

    // A wrong password is an RCON error in the log.
    s.set_field("admin_password", QStringLiteral("wrong"));
    s.supervisor = std::make_unique<ServerSupervisor>(s.dir.context, *s.store);
    s.supervisor->adopt_running_server();
    s.lines().clear();
    s.supervisor->run_console_command(QStringLiteral("ListPlayers"));
    ASSERT_TRUE(s.run_until([&] { return s.lines().size() == 2; }));
    EXPECT_TRUE(s.lines()[1].startsWith(QStringLiteral("RCON 错误："))) << s.lines()[1].toStdString();
    EXPECT_FALSE(s.lines()[1].contains(QStringLiteral("wrong")));
}

TEST(PlayerCount, CountsPlayerLines) {
    const std::pair<const char*, int> cases[] = {
        {"No Players Connected", 0},
        {"Server received, But no response!!", 0},
        {"", 0},
        {"0. Alice, 0002a1b2c3\n", 1},
        {"0. Alice, 0002a1b2c3\r\n1. 玩家 二, 0002ffff\r\n\r\n", 2},
        {"0. Alice, 1\n1. Bob, 2\n2. Carol, 3", 3},
    };
    for (const auto& [answer, players] : cases) EXPECT_EQ(count_player_lines(QString::fromUtf8(answer)), players) << answer;
}

TEST(PlayerCount, AsksEveryMinuteWhileRunningAndLogsAFailureOnce) {
    Supervised s;
    auto players_holder = std::make_unique<PlayerCount>(s.dir.context, *s.supervisor);
    PlayerCount& players = *players_holder;
    EXPECT_EQ(players.text(), QStringLiteral("在线玩家: -"));
    start_server(s, {{QStringLiteral("players"), QStringLiteral("0. A, 1\\n1. B, 2\\n")}});
    // The first ask waits a minute too: a server just started does not answer yet.
    s.clock.advance(PlayerCount::INTERVAL - 1ms);
    EXPECT_TRUE(fake_server_commands(s.exe()).isEmpty());
    s.clock.advance(1ms);
    ASSERT_TRUE(s.run_until([&] { return players.count().has_value(); }, 5s));
    EXPECT_EQ(players.text(), QStringLiteral("在线玩家: 2"));
    EXPECT_EQ(fake_server_commands(s.exe()), QStringList{QStringLiteral("ListPlayers")});

    // The console goes away: "-" and one line, however many minutes pass.
    players_holder.reset();  // it watches the supervisor that goes now
    s.set_field("admin_password", QStringLiteral("wrong"));
    s.supervisor = std::make_unique<ServerSupervisor>(s.dir.context, *s.store);
    PlayerCount unknown(s.dir.context, *s.supervisor);
    s.supervisor->adopt_running_server();
    s.lines().clear();
    for (int minute = 1; minute <= 3; ++minute) {
        s.clock.advance(PlayerCount::INTERVAL);
        ASSERT_TRUE(s.run_until([&] { return s.lines().size() == 1; }, 5s));
        s.run_until([] { return false; }, 2s);
    }
    EXPECT_EQ(unknown.text(), QStringLiteral("在线玩家: -"));
    ASSERT_EQ(s.lines().size(), 1);
    EXPECT_TRUE(s.lines()[0].startsWith(QStringLiteral("无法获取在线玩家：RCON 登录失败"))) << s.lines()[0].toStdString();
}

TEST(LaunchOptions, AFieldThatWouldBreakTheCommandStopsTheStartAndTheRestart) {
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    s.set_field("session_name", QStringLiteral("a?b"));
    s.supervisor->start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("无法启动服务器：服务器名称不能包含 ?"));
    EXPECT_TRUE(s.lines().isEmpty());
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    s.set_field("session_name", QStringLiteral("方舟 一号"));
    s.supervisor->start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // A restart that could not start again leaves the server running.
    s.set_field("max_players", QStringLiteral("0"));
    s.supervisor->restart();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[1].text, QStringLiteral("无法启动服务器：最大人数必须是 1-1000 之间的整数"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Running);
}

}  // namespace
