// The remote console through the supervisor, with the fake server that
// speaks RCON: commands and answers in the log, the password never.
#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "supervised.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;
using Behaviour = QMap<QString, QString>;

const QString STOPPED = QStringLiteral("服务器已停止");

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
        s.set_field(ConfigKey::ExitWaitSeconds, QStringLiteral("30"));
        Behaviour behaviour{{QStringLiteral("exit_ms"), QStringLiteral("50")}};
        if (!c.exits) behaviour[QStringLiteral("ignore_doexit")] = QStringLiteral("1");
        start_server(s, behaviour);
        s.lines().clear();
        s.console->run_command(QString::fromLatin1(c.command));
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
            s.operations->stop();
            EXPECT_EQ(s.supervisor->state(), ServerState::Saving);
        }
    }
}

TEST(RconConsole, CommandsAndAnswersAreLoggedWithoutThePassword) {
    Supervised s;
    s.console->run_command(QStringLiteral("ListPlayers"));
    EXPECT_EQ(s.lines(), QStringList{QStringLiteral("服务器未在运行")});

    start_server(s, {{QStringLiteral("players"), QStringLiteral("0. 玩家一, 0002aa\\n1. Bob, 0002bb\\n")}});
    s.lines().clear();
    s.console->run_command(QStringLiteral("ListPlayers"));
    s.console->broadcast(QStringLiteral("重启\n马上"));
    s.console->run_command(QStringLiteral("echo admin pw"));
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
    s.set_field(ConfigKey::AdminPassword, QStringLiteral("wrong"));
    s.reopen();
    s.supervisor->adopt_running_server();
    s.lines().clear();
    s.console->run_command(QStringLiteral("ListPlayers"));
    ASSERT_TRUE(s.run_until([&] { return s.lines().size() == 2; }));
    EXPECT_TRUE(s.lines()[1].startsWith(QStringLiteral("RCON 错误："))) << s.lines()[1].toStdString();
    EXPECT_FALSE(s.lines()[1].contains(QStringLiteral("wrong")));
}
}  // namespace
