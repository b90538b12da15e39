// "启动 Quorvane 时自动启动服务器": at start-up, once the servers found running
// are taken over, the stopped ones marked so start one after another.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server_list.h"
#include "support/fake_program.h"
#include "support/left_running.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"

namespace {

// The tool's lines as the first server's log shows them.
struct Tool {
    // The callback keeps `this`, so a Tool must stay at the address where it was built. The list
    // always has a first server to attach to, even in a fresh folder.
    explicit Tool(TempAppDir& dir) : list(dir.context) {
        list.show_log(list.at(0), [this](const QString& line) { lines << line; });
    }
    // Declared before `list`, so it is built first and destroyed last: the log callback can append
    // to it for as long as `list` exists.
    QStringList lines;
    ServerList list;

    // Matches by substring, so it picks up both the "正在…" lines for a start and the "未…" lines for
    // a refusal.
    QStringList auto_start_lines() const { return lines.filter(QStringLiteral("自动启动服务器")); }
};

// Edits a copy of all the texts, so the other settings keep their values, and saves it so that a
// Tool built later on the same folder finds the mark. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void mark_for_start_with_tool(Server& server) {
    ConfigTexts config = server.config_store().texts();
    config.set(ConfigKey::AutoStartServer, QStringLiteral("true"));
    server.config_store().set_texts(config);
    Log quiet;
    ASSERT_EQ(server.config_store().save(quiet).kind, Notice::Kind::Information);
}

// Every stop is requested before the wait begins, so the servers shut down side by side and share
// one 30-second limit.
void stop_and_wait(std::initializer_list<Server*> servers) {
    for (Server* server : servers) server->operations().stop();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(servers.begin(), servers.end(),
                               [](Server* s) { return s->supervisor().at_rest(); });
        },
        30000));
}

TEST(StartWithTheTool, MarkedStoppedServersStartInTurnAndOneFoundRunningIsLeftAlone) {
    TempAppDir dir;
    {
        Tool earlier(dir);
        earlier.list.add(QStringLiteral("焦土"));
        earlier.list.add(QStringLiteral("仙境"));
        earlier.list.add(QStringLiteral("荒野"));
        // Index 0 is the server the list starts with and the added ones follow in order, so 0, 1
        // and 3 mark the first, 焦土 and 荒野.
        for (const int marked : {0, 1, 3}) mark_for_start_with_tool(earlier.list.at(marked));
    }
    // The first server still runs from before; 仙境 is not marked.
    LeftRunning running_before(make_path_table(dir.path(QStringLiteral("."))).server_exe);
    Tool tool(dir);
    Server& first = tool.list.at(0);
    Server& scorched = tool.list.at(1);
    Server& unmarked = tool.list.at(2);
    Server& wild = tool.list.at(3);
    // 焦土 takes a while to load; its log says when it is ready.
    install_fake_server(scorched.paths().server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")},
                                                      {QStringLiteral("ready_ms"), QStringLiteral("1500")}});
    for (Server* server : {&unmarked, &wild})
        install_fake_server(server->paths().server_exe,
                            {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    // Connected before watching begins, so a notice raised during the takeover is recorded too.
    std::vector<Notice> notices;
    QObject::connect(&first.supervisor(), &ServerSupervisor::notice,
                     [&](const Notice& n) { notices.push_back(n); });

    tool.list.start_watching();
    tool.list.start_marked();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scorched.supervisor().state() == ServerState::Loading; }, 10000));
    // 800 ms falls well inside the 1500 ms that 焦土 needs to become ready, so 荒野 must still be
    // waiting its turn.
    QTest::qWait(800);
    EXPECT_EQ(wild.supervisor().state(), ServerState::Stopped) << "started while the one before still loads";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scorched.supervisor().state() == ServerState::Running; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wild.supervisor().server_running(); }, 10000));

    // Comparing the whole list checks the order and also that neither the first server nor 仙境 got
    // a line.
    EXPECT_EQ(tool.auto_start_lines(), (QStringList{QStringLiteral("正在自动启动服务器 焦土"),
                                                    QStringLiteral("正在自动启动服务器 荒野")}));
    EXPECT_TRUE(tool.lines.filter(QStringLiteral("正在依次启动")).isEmpty());
    // The same PID shows that the process was adopted, not replaced.
    EXPECT_EQ(first.supervisor().server_pid(), running_before.pid());
    EXPECT_TRUE(notices.empty()) << "the first was not asked to start again";
    EXPECT_EQ(unmarked.supervisor().state(), ServerState::Stopped);
    // A stopped state alone could also follow a short run; the empty run record rules that out.
    EXPECT_TRUE(fake_program_runs(unmarked.paths().server_exe).empty());
    stop_and_wait({&scorched, &wild});
}

// Nobody is there to be asked whether to start without the password.
TEST(StartWithTheTool, AServerWhosePasswordCannotBeUnsealedStaysStoppedAndTheLogSaysWhy) {
    // The settings are written before the Tool is built, so its list loads them from the start.
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              "{\"server_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\", "
              "\"auto_start_server\": \"true\"}");
    Tool tool(dir);
    Server& server = tool.list.at(0);
    install_fake_server(server.paths().server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    tool.list.start_watching();
    tool.list.start_marked();
    // Something that must not happen gives no event to wait for, hence a fixed pause.
    QTest::qWait(500);
    EXPECT_EQ(tool.auto_start_lines(),
              QStringList{QStringLiteral("未自动启动服务器 服务器 1：服务器密码无法解密")});
    EXPECT_TRUE(server.supervisor().at_rest());
    EXPECT_TRUE(fake_program_runs(server.paths().server_exe).empty());
}

TEST(StartWithTheTool, NothingIsMarkedByDefault) {
    TempAppDir dir;
    Tool tool(dir);
    // With a program in place a mistaken start would leave a run behind, which gives the final
    // empty check its meaning.
    install_fake_server(tool.list.at(0).paths().server_exe,
                        {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    tool.list.start_watching();
    tool.list.start_marked();
    QTest::qWait(300);
    EXPECT_TRUE(tool.auto_start_lines().isEmpty());
    EXPECT_TRUE(fake_program_runs(tool.list.at(0).paths().server_exe).empty());
}

}  // namespace
