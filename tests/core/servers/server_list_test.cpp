// The servers of one application folder: the list file, the folders below
// servers/, adding, copying, renaming and taking servers off the list, ports
// kept apart, and each server's own log.
#include "core/servers/server_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/all_servers.h"
#include "support/fake_program.h"
#include "support/left_running.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"

namespace {

// Binds a list to the temporary folder the way a started program would. Tests build a second Tool
// on the same folder to see what a reopened program reads back from disk, so anything a check on
// the second one relies on must have been written by the first.
struct Tool {
    explicit Tool(TempAppDir& dir) : list(dir.context) {}
    // Every server's log, named, in the order the lines came.
    QStringList lines;
    // Declared after lines, so it is destroyed before them: the sinks set in show_logs append to
    // lines through this, and a server may still log while it goes away.
    ServerList list;

    // Gives the servers now on the list a sink. The name is copied at the call, so a server
    // renamed later keeps its old prefix here, and one added later has no sink until this is
    // called again.
    void show_logs() {
        for (int i = 0; i < list.size(); ++i)
            list.show_log(list.at(i), [this, name = list.at(i).name()](const QString& line) {
                // The prefix tells apart the copies of a line that went to several servers: a line
                // for the whole tool turns up once per server, which is why tests count 2 or 3 of
                // them.
                lines << name + QStringLiteral(": ") + line;
            });
    }
    QStringList names() const {
        QStringList names;
        for (int i = 0; i < list.size(); ++i) names << list.at(i).name();
        return names;
    }
};

// A missing or unreadable list parses to a null document and so to an empty object: lookups then
// give undefined values and the expectation fails, with no crash on the way.
QJsonObject list_file(const TempAppDir& dir) {
    return QJsonDocument::fromJson(dir.read(QStringLiteral("utils/servers.json"))).object();
}

// With no list file, the list makes up one server over the application folder itself, under a
// default name. Looking at it must not write anything, so a folder used by one server looks the
// same as before.
TEST(ServerList, AFolderWithoutAListIsTheFirstServerAloneAndStaysUntouched) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), R"({"session_name": "老服"})");
    Tool tool(dir);
    // This call and the next run before the checks because both could have a reason to write the
    // list. Remembering view 0 of the first server must not create the file either.
    tool.list.start_watching();
    tool.list.remember_view(0, &tool.list.at(0));
    ASSERT_EQ(tool.list.size(), 1);
    EXPECT_EQ(tool.list.at(0).name(), QStringLiteral("服务器 1"));
    EXPECT_EQ(tool.list.at(0).paths().config_file, dir.context.paths.config_file);
    // The name comes from the config.json written above, which shows that the first server reads
    // the folder's existing settings and does not start on the defaults.
    EXPECT_EQ(tool.list.at(0).config_store().text(ConfigKey::SessionName), QStringLiteral("老服"));
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("utils/servers.json"))));
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("servers"))));
}

// An added server starts from default settings, a copied one from the source's current ones. The
// list ends with four servers in the order original, added, copy, second copy, and the port table
// below relies on that order.
TEST(ServerList, AddedAndCopiedServersGetFoldersOfTheirOwnAndFreePorts) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/Game.ini"), "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=2\n");
    dir.write(QStringLiteral("backups/world.zip"), "zip");
    Tool tool(dir);
    // Starts from the current texts so that one key changes and the rest stay. Nothing saves them
    // here, so the copy below can show this name only if it takes the settings from memory and not
    // from the file.
    tool.list.at(0).config_store().set_texts([&] {
        ConfigTexts typed = tool.list.at(0).config_store().texts();
        typed.set(ConfigKey::SessionName, QStringLiteral("孤岛服"));  // typed, not saved
        return typed;
    }());

    // Asking for a name reserves nothing; the add that follows uses a different one. With one
    // server on the list the proposal is number 2.
    EXPECT_EQ(tool.list.new_server_name(), QStringLiteral("服务器 2"));
    // The spaces around the name are dropped before it is stored, so the name on the list, in the
    // folder and in later messages is the trimmed one.
    const auto added = tool.list.add(QStringLiteral("  焦土  "));
    ASSERT_TRUE(added.server) << added.notice->text.toStdString();
    EXPECT_EQ(added.server->name(), QStringLiteral("焦土"));
    // The application folder counts as the first server, so the first folder below servers/ is 2
    // and the copies get 3 and 4.
    EXPECT_EQ(added.server->paths().server_root, dir.path(QStringLiteral("servers/2")));
    EXPECT_EQ(added.server->config_store().text(ConfigKey::SessionName), QStringLiteral("QLX"));
    EXPECT_FALSE(QFileInfo::exists(added.server->paths().server_dir)) << "not installed";

    const auto copied = tool.list.copy(tool.list.at(0));
    ASSERT_TRUE(copied.server);
    EXPECT_EQ(copied.server->name(), QStringLiteral("服务器 1 副本"));
    EXPECT_EQ(copied.server->config_store().text(ConfigKey::SessionName), QStringLiteral("孤岛服"));
    EXPECT_EQ(dir.read(QStringLiteral("servers/3/utils/Game.ini")), dir.read(QStringLiteral("utils/Game.ini")));
    // The source does have a backups folder, written at the top of the test, so its absence here
    // shows that a copy takes the settings files and leaves the backups behind.
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("servers/3/backups"))));
    // A second copy of the same server needs a name of its own.
    EXPECT_EQ(tool.list.copy(tool.list.at(0)).server->name(), QStringLiteral("服务器 1 副本 2"));

    struct Ports {
        // A pointer to member lets one loop read a different port of the settings on each pass.
        // The values stand in list order.
        std::optional<quint16> ServerSettings::*port;
        std::vector<int> values;
    };
    // A new server gets the next value that no other server on the list uses. The game port moves
    // in steps of two (7777, 7779, 7781), the query port in steps of one, and the third goes from
    // 9999 to 27020 and then up by one.
    for (const Ports& ports : {Ports{&ServerSettings::port, {7777, 7779, 7781, 7783}},
                               Ports{&ServerSettings::query_port, {8888, 8889, 8890, 8891}},
                               Ports{&ServerSettings::rcon_port, {9999, 27020, 27021, 27022}}}) {
        std::vector<int> values;
        // A port that could not be read counts as 0, which matches no expected value, so it shows
        // up as a difference in the list.
        for (int i = 0; i < tool.list.size(); ++i)
            values.push_back((tool.list.at(i).config_store().settings().*ports.port).value_or(0));
        EXPECT_EQ(values, ports.values);
    }
    // Each server's settings are on disk, its name in its own folder as well as on the list.
    EXPECT_TRUE(dir.read(QStringLiteral("servers/2/utils/config.json")).contains("\"port\": \"7779\""));
    // The name is kept a second time beside the settings, with a line break at its end.
    // ALostOrDamagedListLosesNoServer needs names that survive the loss of the list.
    EXPECT_EQ(dir.read(QStringLiteral("servers/2/utils/server_name.txt")), QByteArray("焦土\n"));
    // The list names folders relative to the application folder, here servers/2 for the second
    // entry, and holds no absolute path for it.
    const QJsonObject file = list_file(dir);
    ASSERT_EQ(file.value(QStringLiteral("servers")).toArray().size(), 4);
    EXPECT_EQ(file.value(QStringLiteral("servers")).toArray()[1].toObject().value(QStringLiteral("folder")).toString(),
              QStringLiteral("servers/2"));
}

// Runs the same bad names through add and rename, which have to refuse them with the same words.
// Both hand back a notice when they refuse; an empty result from rename means it was done.
TEST(ServerList, NamesAreUniqueAndOneLine) {
    TempAppDir dir;
    Tool tool(dir);
    ASSERT_TRUE(tool.list.add(QStringLiteral("焦土")).server);
    struct Case {
        const char* name;
        const char* refusal;
    };
    // The second case has spaces around it and still clashes, so names are compared after
    // trimming. Three spaces trim to nothing and count as empty.
    for (const Case& c : {Case{"焦土", "已有名为 焦土 的服务器"}, Case{" 服务器 1 ", "已有名为 服务器 1 的服务器"},
                          Case{"   ", "服务器名称不能为空，也不能包含换行"},
                          Case{"两\n行", "服务器名称不能为空，也不能包含换行"}}) {
        const auto added = tool.list.add(QString::fromUtf8(c.name));
        EXPECT_FALSE(added.server) << c.name;
        ASSERT_TRUE(added.notice) << c.name;
        EXPECT_EQ(added.notice->text, QString::fromUtf8(c.refusal));
        const auto renamed = tool.list.rename(tool.list.at(0), QString::fromUtf8(c.name));
        // Server 0 already has this name once it is trimmed, so the rename is accepted where the
        // add was refused: a server is not compared with itself.
        if (QByteArray(c.name).trimmed() == "服务器 1") {
            EXPECT_FALSE(renamed) << "its own name is no clash";
        } else {
            ASSERT_TRUE(renamed) << c.name;
            EXPECT_EQ(renamed->text, QString::fromUtf8(c.refusal));
        }
    }
    // Four refused adds left nothing behind: the list still holds the first server and the one
    // added at the top.
    EXPECT_EQ(tool.list.size(), 2);
    EXPECT_FALSE(tool.list.rename(tool.list.at(1), QStringLiteral("仙境")));
    EXPECT_EQ(tool.names(), (QStringList{QStringLiteral("服务器 1"), QStringLiteral("仙境")}));
    // The folder keeps its number through a rename; the name file inside it is rewritten.
    EXPECT_EQ(dir.read(QStringLiteral("servers/2/utils/server_name.txt")), QByteArray("仙境\n"));
}

// Sets up three servers, renamed and reordered, then opens the folder with the list file missing
// or spoilt in different ways. Folders below servers/ are found again with their names, while the
// first server falls back to its default name and the order to that of the folders.
TEST(ServerList, ALostOrDamagedListLosesNoServer) {
    TempAppDir dir;
    {
        Tool tool(dir);
        tool.list.add(QStringLiteral("焦土"));
        tool.list.add(QStringLiteral("仙境"));
        tool.list.rename(tool.list.at(0), QStringLiteral("孤岛"));
        // Takes the last entry to the front and shifts the others down by one: 孤岛, 焦土, 仙境 becomes
        // 仙境, 孤岛, 焦土.
        tool.list.move(2, 0);
        ASSERT_EQ(tool.names(), (QStringList{QStringLiteral("仙境"), QStringLiteral("孤岛"), QStringLiteral("焦土")}));
        // Kept as it is for the next start.
        Tool again(dir);
        EXPECT_EQ(again.names(), tool.names());
    }
    const QByteArray kept = dir.read(QStringLiteral("utils/servers.json"));
    struct Case {
        const char* what;
        QByteArray list;  // empty: no list file
        QStringList names;
        QStringList lines;
    };
    // One line per server found again, in the order of the folders: servers/2 is 焦土 and servers/3
    // is 仙境. This is not the order they had on the list.
    const QStringList found = {QStringLiteral("已找回服务器：焦土"), QStringLiteral("已找回服务器：仙境")};
    for (const Case& c : {
             Case{"lost", {}, {QStringLiteral("服务器 1"), QStringLiteral("焦土"), QStringLiteral("仙境")}, found},
             Case{"damaged", "{\"servers\": [", {QStringLiteral("服务器 1"), QStringLiteral("焦土"), QStringLiteral("仙境")}, found},
             Case{"leading outside",
                  R"({"servers": [{"folder": "../elsewhere", "name": "外面"}]})",
                  {QStringLiteral("服务器 1"), QStringLiteral("焦土"), QStringLiteral("仙境")}, found},
             Case{"empty", R"({"servers": []})",
                  {QStringLiteral("服务器 1"), QStringLiteral("焦土"), QStringLiteral("仙境")}, found},
             Case{"missing one",
                  R"({"servers": [{"folder": ".", "name": "孤岛"}, {"folder": "servers/3", "name": "仙境"}]})",
                  {QStringLiteral("孤岛"), QStringLiteral("仙境"), QStringLiteral("焦土")},
                  {QStringLiteral("已找回服务器：焦土")}},
         }) {
        SCOPED_TRACE(c.what);
        // A copy left by the case before would make the check for servers.json.bak pass or fail
        // for the wrong reason.
        QFile::remove(dir.path(QStringLiteral("utils/servers.json.bak")));
        if (c.list.isEmpty())
            QFile::remove(dir.path(QStringLiteral("utils/servers.json")));
        else
            dir.write(QStringLiteral("utils/servers.json"), c.list);
        Tool tool(dir);
        tool.show_logs();
        tool.list.start_watching();
        EXPECT_EQ(tool.names(), c.names);
        QStringList lines;
        // Messages of the tool reach the logs of all three servers, so one server's copy is
        // enough. Lines about reading the list are left out and counted further down. The prefix
        // is cut off: "服务器 1: 已找回服务器：焦土" becomes "已找回服务器：焦土".
        for (const QString& line : tool.lines)
            if (line.startsWith(tool.names().first() + QStringLiteral(": ")) && !line.contains(QStringLiteral("读取")))
                lines << line.section(QStringLiteral(": "), 1);
        EXPECT_EQ(lines, c.lines);
        // A list that gives no usable server is put aside, even if it is valid JSON, as with the
        // empty one and the one that points outside the folder. A lost list leaves nothing to put
        // aside, and one that misses a server is merely completed.
        const bool damaged = QByteArray(c.what) != "lost" && QByteArray(c.what) != "missing one";
        EXPECT_EQ(QFileInfo::exists(dir.path(QStringLiteral("utils/servers.json.bak"))), damaged);
        if (damaged) {
            // The copy holds the bytes of the spoilt list unchanged, so what a user had in it can
            // still be looked up.
            EXPECT_EQ(dir.read(QStringLiteral("utils/servers.json.bak")), c.list);
            // One message, shown once in the log of each of the three servers.
            EXPECT_EQ(tool.lines.filter(QStringLiteral("无法读取服务器列表，已另存为 servers.json.bak：")).size(), 3);
        }
        // Found again once: the list now knows them.
        Tool again(dir);
        again.show_logs();
        again.list.start_watching();
        EXPECT_EQ(again.names(), c.names);
        EXPECT_FALSE(again.lines.join(u'\n').contains(QStringLiteral("已找回"))) << again.lines.join(u'\n').toStdString();
    }
    dir.write(QStringLiteral("utils/servers.json"), kept);
}

// Follows one server from refused while running, to taken off once stopped, to staying off after a
// reopening. Its folder stays on disk throughout, and that is why its number must not be given out
// again.
TEST(ServerList, TakingAServerOffTheListDeletesNothingAndItIsNotFoundAgain) {
    TempAppDir dir;
    Tool tool(dir);
    Server& second = *tool.list.add(QStringLiteral("焦土")).server;
    dir.write(QStringLiteral("servers/2/backups/world.zip"), "zip");
    // The process below ends without a stop having been asked for. With automatic restart on, that
    // would count as a crash and the server might not stay stopped.
    ConfigTexts no_restart = second.config_store().texts();
    no_restart.set(ConfigKey::AutoRestartOnCrash, QStringLiteral("false"));
    second.config_store().set_texts(no_restart);
    {
        // Stands for a server process the tool did not start itself. It lives to the end of this
        // block, and the supervisor takes it over by its executable.
        LeftRunning running(second.paths().server_exe);
        second.supervisor().adopt_running_server();
        ASSERT_EQ(second.supervisor().state(), ServerState::Running);
        const auto refused = tool.list.remove(second);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->text, QStringLiteral("服务器正在运行，请先停止服务器。"));
    }
    // The supervisor learns of the exit through the event loop, so the test has to let it run.
    // Removing at once could still meet the refusal for a running server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.supervisor().state() == ServerState::Stopped; }, 15000));
    EXPECT_FALSE(tool.list.remove(second));
    EXPECT_EQ(tool.names(), QStringList{QStringLiteral("服务器 1")});
    EXPECT_EQ(dir.read(QStringLiteral("servers/2/backups/world.zip")), QByteArray("zip"));
    EXPECT_TRUE(QFileInfo::exists(dir.path(QStringLiteral("servers/2/utils/config.json"))));
    // The last server stays.
    ASSERT_TRUE(tool.list.remove(tool.list.at(0)));
    // The folder servers/2 is still there with its config.json, yet it does not come back, unlike
    // the folder missing from the list in ALostOrDamagedListLosesNoServer. Taking a server off
    // therefore has to leave a trace on disk.
    Tool again(dir);
    EXPECT_EQ(again.names(), QStringList{QStringLiteral("服务器 1")});
    // A new server takes a new folder, not the one taken off.
    EXPECT_EQ(again.list.add(QStringLiteral("仙境")).server->paths().server_root, dir.path(QStringLiteral("servers/3")));
}

// The clash is found by comparing settings: the first server is not running here and nothing
// listens on its port. The start ends with one notice and no change of state.
TEST(ServerList, AStartOnAnotherServersPortIsRefusedAndStartsNothing) {
    TempAppDir dir;
    Tool tool(dir);
    Server& second = *tool.list.add(QStringLiteral("焦土")).server;
    std::vector<Notice> notices;
    QObject::connect(&second.supervisor(), &ServerSupervisor::notice, [&](const Notice& n) { notices.push_back(n); });
    ConfigTexts typed = second.config_store().texts();
    // 8888 is the first server's query port; the second was given 8889 when it was added. The
    // change is typed and not saved, so the check reads the current texts.
    typed.set(ConfigKey::QueryPort, QStringLiteral("8888"));
    second.config_store().set_texts(typed);
    second.operations().start();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], Notice::error(QStringLiteral("无法启动服务器：端口 8888 已被服务器 服务器 1 使用")));
    EXPECT_EQ(second.supervisor().state(), ServerState::Stopped);
}

// A restart stops the server first: onto a port another server of the folder
// uses it could not start again, and would leave the server down.
TEST(ServerList, ARestartOntoAnotherServersPortIsRefusedBeforeTheServerStops) {
    TempAppDir dir;
    Tool tool(dir);
    Server& first = tool.list.at(0);
    tool.list.add(QStringLiteral("焦土"));
    // The program has to keep running by itself, because the test looks after both refusals
    // whether the server is still up.
    install_fake_program(first.paths().server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    std::vector<Notice> notices;
    QObject::connect(&first.supervisor(), &ServerSupervisor::notice, [&](const Notice& n) { notices.push_back(n); });
    first.operations().start();
    ASSERT_TRUE(first.supervisor().server_running());
    ConfigTexts typed = first.config_store().texts();
    // 7779 is the port the second server got when it was added. The first one runs on 7777
    // already, so the clash would come up only at its next start.
    typed.set(ConfigKey::Port, QStringLiteral("7779"));
    first.config_store().set_texts(typed);

    first.operations().restart();
    // The restart for maintenance is a second way to the same stop and start, so it needs the same
    // check before the stop. Each call gives its own notice, which makes two equal ones.
    first.operations().restart_for_maintenance(false);
    const Notice clash = Notice::error(QStringLiteral("无法启动服务器：端口 7779 已被服务器 焦土 使用"));
    EXPECT_EQ(notices, (std::vector<Notice>{clash, clash}));
    EXPECT_TRUE(first.supervisor().server_running());
    // A refused restart must not leave an operation open.
    EXPECT_FALSE(first.supervisor().operation());
    // Ends the real process before the folder it runs from is cleaned up; the list and its
    // supervisors must still exist while that happens.
    first.operations().stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.supervisor().at_rest(); }, 30000));
}

// "全部停止" stops whatever runs or is about to: a server in the save of a
// restart stays stopped, one waiting for its automatic restart is not restarted.
TEST(ServerList, StoppingAllStopsRestartsUnderWayAndAutomaticRestartsThatWait) {
    using namespace std::chrono_literals;
    TempAppDir dir;
    // Delays of the tool pass when the test moves this clock, while the fake programs run in real
    // time. Hence the two kinds of waiting: run_until where the tool's delays must pass, qWaitFor
    // where they must not.
    ManualClock clock;
    // Set before the Tool is built, since the list takes its context from there. The clock is
    // declared before the Tool and so outlives it.
    dir.context.clock = &clock;
    Tool tool(dir);
    Server& restarting = tool.list.at(0);
    Server& crashed = *tool.list.add(QStringLiteral("焦土")).server;
    // The save is made to last long enough for the test to catch the restart in the middle of it.
    install_fake_server(restarting.paths().server_exe,
                        {{QStringLiteral("linger_ms"), QStringLiteral("-1")}, {QStringLiteral("save_ms"), QStringLiteral("1500")}});
    ConfigTexts console = restarting.config_store().texts();
    // A port found free at run time keeps the test from meeting something else that listens on
    // this machine.
    console.set(ConfigKey::RconPort, QString::number(free_tcp_port()));
    console.set(ConfigKey::AdminPassword, QStringLiteral("admin pw"));
    restarting.config_store().set_texts(console);
    // This program exits with an error as soon as it is started, which the tool takes for a crash
    // and answers with an automatic restart after 10 seconds.
    install_fake_program(crashed.paths().server_exe, {{QStringLiteral("exit_code"), QStringLiteral("1")}});
    tool.show_logs();

    restarting.operations().start();
    ASSERT_TRUE(clock.run_until([&] { return restarting.supervisor().state() == ServerState::Running; }, 5min))
        << tool.lines.join(u'\n').toStdString();
    // The clock stands still from here until "全部停止": nothing of the restarts may move on by itself.
    crashed.operations().start();
    // Waits in real time with the clock standing still, so the 10 seconds are announced but cannot
    // run out before everything is stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.lines.filter(QStringLiteral("焦土: 服务器将在 10 秒后自动重启")).isEmpty(); }, 20000));
    restarting.operations().restart();
    // The restart has to be inside its save here; asked any earlier or later, the stop would test
    // a different step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarting.supervisor().state() == ServerState::Saving; }, 20000));

    tool.list.stop_all();
    // The count is 2 although one of the two has no process at the moment: a server waiting for
    // its restart counts as stopped too.
    ASSERT_TRUE(clock.run_until([&] { return !tool.lines.filter(QStringLiteral("已停止 2 台服务器")).isEmpty(); }, 5min))
        << tool.lines.join(u'\n').toStdString();
    // Five minutes are far more than the 10 seconds of the restart, and the short wait in real
    // time lets a program started by mistake show itself.
    clock.advance(5min);
    QTest::qWait(200);
    EXPECT_TRUE(restarting.supervisor().at_rest());
    EXPECT_TRUE(crashed.supervisor().at_rest());
    // One run each, the first start: neither the interrupted restart nor the cancelled one started
    // the program a second time.
    EXPECT_EQ(fake_program_runs(restarting.paths().server_exe).size(), 1u);
    EXPECT_EQ(fake_program_runs(crashed.paths().server_exe).size(), 1u);
    EXPECT_EQ(tool.lines.filter(QStringLiteral("焦土: 已取消自动重启")).size(), 1);
    EXPECT_EQ(tool.lines.filter(QStringLiteral("没有正在运行的服务器")).size(), 0);
}

TEST(ServerList, AReopenedToolFindsEachServerRunningByItsOwnExecutable) {
    TempAppDir dir;
    {
        Tool tool(dir);
        tool.list.add(QStringLiteral("焦土"));
        tool.list.add(QStringLiteral("仙境"));
    }
    // The paths are worked out without a list, because the processes must already run when the
    // Tool is built.
    const PathTable first = make_path_table(dir.path(QStringLiteral(".")));
    LeftRunning one(first.server_exe);
    LeftRunning three(make_server_path_table(first.app_dir, dir.path(QStringLiteral("servers/3"))).server_exe);
    Tool tool(dir);
    tool.show_logs();
    tool.list.start_watching();
    EXPECT_EQ(tool.list.at(0).supervisor().server_pid(), one.pid());
    EXPECT_EQ(tool.list.at(1).supervisor().state(), ServerState::Stopped);
    EXPECT_EQ(tool.list.at(2).supervisor().server_pid(), three.pid());
    // The server between the two running ones logs nothing at all, so a process of a neighbour is
    // not mentioned to it.
    EXPECT_EQ(tool.lines.filter(QStringLiteral("焦土: ")), QStringList{});
    // Each process number must appear once, in the log of the server whose executable it runs.
    for (const auto& [name, pid] : {std::pair{QStringLiteral("服务器 1"), one.pid()}, std::pair{QStringLiteral("仙境"), three.pid()}})
        EXPECT_EQ(tool.lines.filter(name + QStringLiteral(": ")).filter(QString::number(pid)).size(), 1)
            << tool.lines.join(u'\n').toStdString();
}

// Two refused servers come before one that can start. A refusal has to hand the turn on at once,
// or the third would wait for a server that never loads.
TEST(ServerList, StartingAllInTurnPassesOverRefusedServers) {
    TempAppDir dir;
    Tool tool(dir);
    Server& first = tool.list.at(0);
    Server& second = *tool.list.add(QStringLiteral("焦土")).server;
    Server& third = *tool.list.add(QStringLiteral("仙境")).server;
    for (Server* server : {&first, &second, &third})
        install_fake_program(server->paths().server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    // The first two on one port: neither may start beside the other.
    ConfigTexts clash = second.config_store().texts();
    // 7777 is the first server's port. Settings are compared whether a server runs or not, so both
    // are refused, each with the other's name in its message.
    clash.set(ConfigKey::Port, QStringLiteral("7777"));
    second.config_store().set_texts(clash);
    std::vector<QString> refusals;
    for (Server* server : {&first, &second})
        QObject::connect(&server->supervisor(), &ServerSupervisor::notice,
                         [&](const Notice& n) { refusals.push_back(n.text); });
    tool.show_logs();

    tool.list.start_in_turn({&first, &second, &third});
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.supervisor().state() == ServerState::Loading; }, 15000));
    EXPECT_EQ(first.supervisor().state(), ServerState::Stopped);
    EXPECT_EQ(second.supervisor().state(), ServerState::Stopped);
    EXPECT_EQ(refusals, (std::vector<QString>{QStringLiteral("无法启动服务器：端口 7777 已被服务器 焦土 使用"),
                                              QStringLiteral("无法启动服务器：端口 7777 已被服务器 服务器 1 使用")}));
    // The announcement counts the servers asked for, including the two refused later, and goes to
    // all three logs.
    EXPECT_EQ(tool.lines.filter(QStringLiteral("正在依次启动 3 台服务器")).size(), 3) << "in every server's log";

    tool.list.stop_all();
    // The third server alone was started, so the count here is 1, against the 3 announced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.lines.filter(QStringLiteral("已停止 1 台服务器")).isEmpty(); }, 30000))
        << tool.lines.join(u'\n').toStdString();
    EXPECT_EQ(third.supervisor().state(), ServerState::Stopped);
}

TEST(ServerList, StartingAllInTurnWaitsForEachServerToBeReadyForPlayers) {
    TempAppDir dir;
    Tool tool(dir);
    Server& first = tool.list.at(0);
    Server& second = *tool.list.add(QStringLiteral("焦土")).server;
    // The first takes a while to load; its log says when it is ready.
    install_fake_server(first.paths().server_exe,
                        {{QStringLiteral("linger_ms"), QStringLiteral("-1")}, {QStringLiteral("ready_ms"), QStringLiteral("1500")}});
    install_fake_server(second.paths().server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    tool.show_logs();

    tool.list.start_in_turn({&first, &second});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.supervisor().state() == ServerState::Loading; }, 10000));
    // The first server needs 1500 ms to become ready, so 800 ms after it was seen loading it
    // should not be. A second server started on a fixed delay or beside the first would already
    // show here.
    QTest::qWait(800);
    EXPECT_EQ(second.supervisor().state(), ServerState::Stopped) << "started while the first still loads";
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.supervisor().state() == ServerState::Running; }, 15000));
    // The turn passes on when the first server is Running, not when its process exists; that is
    // why the state is awaited first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.supervisor().server_running(); }, 10000));
    tool.list.stop_all();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.supervisor().at_rest() && second.supervisor().at_rest(); }, 30000));
}

// A server taken off the list while it waits for its turn is passed over.
TEST(ServerList, StartingAllInTurnPassesOverAServerTakenOffTheListMeanwhile) {
    TempAppDir dir;
    Tool tool(dir);
    Server& first = tool.list.at(0);
    Server* second = tool.list.add(QStringLiteral("焦土")).server;
    Server& third = *tool.list.add(QStringLiteral("仙境")).server;
    for (Server* server : {&first, second, &third})
        install_fake_server(server->paths().server_exe,
                            {{QStringLiteral("linger_ms"), QStringLiteral("-1")},
                             {QStringLiteral("ready_ms"), QStringLiteral("1000")}});
    tool.show_logs();

    tool.list.start_in_turn({&first, second, &third});
    // The first server's turn has to be under way when the second is taken off, so that the second
    // is still waiting and not running, which would make the removal refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.supervisor().state() == ServerState::Loading; }, 10000));
    ASSERT_FALSE(tool.list.remove(*second)) << "taken off the list";
    // From here on the test uses the first and third servers and leaves the second pointer alone,
    // as the list has let go of that server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.supervisor().server_running(); }, 20000))
        << tool.lines.join(u'\n').toStdString();
    tool.list.stop_all();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.supervisor().at_rest() && third.supervisor().at_rest(); },
                                30000));
}

// A server still stopping when all are to start takes its turn after the
// others, once its stop is over: it is started then, not refused now.
TEST(ServerList, StartingAllInTurnStartsAServerStillStoppingOnceItHasStopped) {
    TempAppDir dir;
    Tool tool(dir);
    Server& first = tool.list.at(0);
    Server& second = *tool.list.add(QStringLiteral("焦土")).server;
    for (Server* server : {&first, &second})
        install_fake_server(server->paths().server_exe,
                            {{QStringLiteral("linger_ms"), QStringLiteral("-1")},
                             {QStringLiteral("ready_ms"), QStringLiteral("1500")}});
    std::vector<QString> refusals;
    QObject::connect(&first.supervisor(), &ServerSupervisor::notice,
                     [&](const Notice& n) { refusals.push_back(n.text); });
    tool.show_logs();
    first.operations().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.supervisor().server_running(); }, 10000));
    // Drops the lines of the ordinary start, so the check below sees what the start in turn logs.
    tool.lines.clear();

    // Noted before the stop: that the server runs again does not tell the new process from the old
    // one, but a different process number does.
    const auto stopped_pid = first.supervisor().server_pid();
    first.operations().stop();
    // Makes sure the stop is still going on. Had it finished already, the server would be started
    // in the usual order and the case under test would not arise.
    ASSERT_TRUE(server_stopping(first));
    EXPECT_FALSE(server_stopping(second));
    tool.list.start_in_turn({&first, &second});
    // Read right after the call, without letting events run: the message is logged at once, and
    // both servers get it.
    EXPECT_EQ(tool.lines.filter(QStringLiteral("停止后将启动")),
              (QStringList{QStringLiteral("服务器 1: 服务器 1 正在停止，停止后将启动"),
                           QStringLiteral("焦土: 服务器 1 正在停止，停止后将启动")}));
    // The second server goes ahead although it was named second, because the first has moved to
    // the end of the queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.supervisor().server_running(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return first.supervisor().server_running() && first.supervisor().server_pid() != stopped_pid; },
        20000))
        << tool.lines.join(u'\n').toStdString();
    // The text after the check is evaluated when the check fails, and then there is a first
    // element, so front() is not called on an empty list.
    EXPECT_TRUE(refusals.empty()) << refusals.front().toStdString();

    tool.list.stop_all();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.supervisor().at_rest() && second.supervisor().at_rest(); },
                                30000));
}

// Nothing is attached to the logs until after the messages are written, so what show_logs brings
// must have been kept by the servers. The first server's lines come first because its sink is set
// first.
TEST(ServerList, EachServerKeepsItsLinesUntilShownAndTheToolSpeaksToAll) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), "{ not json");
    Tool tool(dir);
    tool.list.add(QStringLiteral("焦土"));
    tool.list.start_watching();
    // The folder's own log reaches both servers, while the log of a server's context on the next
    // line stays with that server.
    dir.context.log(QStringLiteral("全体"));
    tool.list.at(1).context().log(QStringLiteral("只有焦土"));
    tool.show_logs();
    ASSERT_FALSE(tool.lines.isEmpty());
    EXPECT_TRUE(tool.lines.first().startsWith(QStringLiteral("服务器 1: 无法读取配置文件"))) << tool.lines.first().toStdString();
    EXPECT_EQ(tool.lines.filter(QStringLiteral("全体")).size(), 2);
    EXPECT_EQ(tool.lines.filter(QStringLiteral("只有焦土")), QStringList{QStringLiteral("焦土: 只有焦土")});
}

// Start-up looks for every server's process with one pass over the process
// list: each server takes over its own and logs it, one whose program does
// not run stays stopped.
TEST(ServerList, AtStartUpEachServerTakesOverItsOwnRunningProcess) {
    TempAppDir dir;
    {
        Tool before(dir);
        before.list.add(QStringLiteral("焦土"));
        before.list.add(QStringLiteral("仙境"));
        // Saving needs a log to write to; this one has no sink, so the preparation adds nothing to
        // the lines checked later.
        Log quiet;
        for (int i = 0; i < before.list.size(); ++i) {
            ConfigStore& config = before.list.at(i).config_store();
            // The restart is switched off and saved for each server, because another Tool reads it
            // from disk. Without it, the processes ending at the close of the block below would
            // look like crashes to be restarted.
            ConfigTexts no_restart = config.texts();
            no_restart.set(ConfigKey::AutoRestartOnCrash, QStringLiteral("false"));
            config.set_texts(no_restart);
            ASSERT_NE(config.save(quiet).kind, Notice::Kind::Error);
        }
    }
    Tool tool(dir);
    ASSERT_EQ(tool.list.size(), 3);
    Server& first = tool.list.at(0);
    Server& third = tool.list.at(2);
    {
        LeftRunning first_running(first.paths().server_exe);
        LeftRunning third_running(third.paths().server_exe);
        // The processes start after the Tool is built, so it is this call that finds them and not
        // the constructor. The logs are shown afterwards and still hold the lines.
        tool.list.start_watching();
        tool.show_logs();
        EXPECT_EQ(first.supervisor().server_pid(), first_running.pid());
        EXPECT_EQ(tool.list.at(1).supervisor().state(), ServerState::Stopped);
        EXPECT_EQ(third.supervisor().server_pid(), third_running.pid());
        EXPECT_EQ(tool.lines.filter(QStringLiteral("检测到正在运行的服务器")),
                  (QStringList{QStringLiteral("服务器 1: 检测到正在运行的服务器 (PID: %1)").arg(first_running.pid()),
                               QStringLiteral("仙境: 检测到正在运行的服务器 (PID: %1)").arg(third_running.pid())}));
    }
    // Both processes are gone with the block above; the supervisors need the event loop to notice
    // that.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return first.supervisor().state() == ServerState::Stopped && third.supervisor().state() == ServerState::Stopped;
    }, 15000));
}

TEST(ServerList, CloseToTrayIsOneSettingOfTheFolderKeptThroughTheListsOtherChanges) {
    TempAppDir dir;
    {
        Tool tool(dir);
        EXPECT_FALSE(tool.list.close_to_tray());
        tool.list.set_close_to_tray(true);
        // Read straight from the file: the setting is written when it is made, with no separate
        // save.
        EXPECT_EQ(list_file(dir).value(QStringLiteral("close_to_tray")), QJsonValue(true));
        // Writing the list for something else keeps it.
        tool.list.add(QStringLiteral("焦土"));
        // A second kind of change that writes the list; the next Tool shows that neither this nor
        // the added server dropped the setting.
        tool.list.remember_view(200, &tool.list.at(1));
    }
    {
        Tool tool(dir);
        EXPECT_TRUE(tool.list.close_to_tray());
        tool.list.set_close_to_tray(false);
        // Off is stored by leaving the key out, so a list that never had the setting and one where
        // it was switched off read the same.
        EXPECT_FALSE(list_file(dir).contains(QStringLiteral("close_to_tray")));
        EXPECT_EQ(tool.names(), (QStringList{QStringLiteral("服务器 1"), QStringLiteral("焦土")}));
    }
    // Only a JSON true turns it on: a hand-edited "yes" leaves the window closing as it always did.
    dir.write(QStringLiteral("utils/servers.json"),
              R"({"servers": [{"folder": ".", "name": "孤岛"}], "close_to_tray": "yes"})");
    Tool tool(dir);
    EXPECT_FALSE(tool.list.close_to_tray());
    // Read as a list, not kept aside as a damaged one.
    EXPECT_EQ(tool.names().value(0), QStringLiteral("孤岛"));
}

}  // namespace
