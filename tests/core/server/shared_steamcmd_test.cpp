// Several servers of one application folder and its one steamcmd (the fake
// program): their updates and checks take turns in the order asked, a
// server that waits for another's says so in its log, and a running server
// that is to be updated keeps running until its turn has come.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <vector>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "platform/child_process.h"
#include "platform/process_search.h"
#include "support/fake_program.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "support/zip_of.h"

namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

const QString WAITING = QStringLiteral("等待其他服务器的 steamcmd 完成...");
const QString START = QStringLiteral("开始下载/更新服务器...");
const QString DONE = QStringLiteral("服务器下载/更新完成");
const QString CHECKING = QStringLiteral("正在检查更新...");
const QString FOUND_RUNNING = QStringLiteral("steamcmd 正在运行（由之前的 Quorvane 启动），等待其结束");

class SharedSteamcmd : public ::testing::Test {
protected:
    // A server and the tool around it as it sees it: its log lines go to
    // `lines` and, named, to the folder's journal.
    struct Member {
        QString name;
        AppContext tool;
        QStringList lines;
        std::unique_ptr<Server> server;
    };

    SharedSteamcmd() { dir.context.clock = &clock; }
    ~SharedSteamcmd() override {
        for (auto& member : members) member->server.reset();
        // The servers run on without the tool; they end with the test.
        for (const QString& exe : started_servers) {
            for (const auto pid : platform::find_processes(QDir::toNativeSeparators(exe).toStdString())) {
                if (auto opened = platform::ChildProcess::open(pid); opened.process) {
                    opened.process->kill();
                    opened.process->wait_for(10s);
                }
            }
        }
        remove_fake_program(steamcmd_exe());
    }

    // A server in the application folder itself when `root` is empty, else
    // in that folder below it. Its server program is in place.
    Server& add(const QString& name, const QString& root = {}) {
        auto member = std::make_unique<Member>();
        member->name = name;
        member->tool.clock = &clock;
        member->tool.free_space = dir.context.free_space;
        member->tool.log.attach([this, name, lines = &member->lines](const QString& line) {
            *lines << line;
            journal << name + QStringLiteral(": ") + line;
        });
        const QString app = dir.context.paths.app_dir;
        PathTable paths = root.isEmpty() ? make_path_table(app) : make_server_path_table(app, dir.path(root));
        member->server = std::make_unique<Server>(member->tool, std::move(paths), steamcmd);
        Server& server = *member->server;
        QDir().mkpath(QFileInfo(server.paths().server_exe).path());
        QFile exe(server.paths().server_exe);
        EXPECT_TRUE(exe.open(QIODevice::WriteOnly));
        members.push_back(std::move(member));
        return server;
    }
    Member& member(const QString& name) {
        for (auto& member : members)
            if (member->name == name) return *member;
        throw std::out_of_range(name.toStdString());
    }
    QStringList& lines(const QString& name) { return member(name).lines; }

    const QString& steamcmd_exe() const { return dir.context.paths.steamcmd_exe; }
    // Each run of the fake steamcmd lasts `linger_ms`.
    void install_steamcmd(int linger_ms) {
        install_fake_program(steamcmd_exe(), {{QStringLiteral("linger_ms"), QString::number(linger_ms)},
                                              {QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    }
    // What steamcmd ran for, in order: the install folder of an update,
    // "check" for a check, "-" for a start without arguments.
    QStringList steamcmd_runs() const {
        QStringList runs;
        for (const FakeRun& run : fake_program_runs(steamcmd_exe())) {
            const qsizetype folder = run.args.indexOf(QStringLiteral("+force_install_dir"));
            if (folder >= 0)
                runs << run.args.value(folder + 1);
            else
                runs << (run.args.contains(QStringLiteral("+app_info_print")) ? QStringLiteral("check") : QStringLiteral("-"));
        }
        return runs;
    }
    static QString installs(const Server& server) { return QDir::toNativeSeparators(server.paths().server_dir); }
    static QString command_line(const Server& server) {
        return QStringLiteral("执行命令：") + QDir::toNativeSeparators(server.paths().steamcmd_exe) +
               QStringLiteral(" +login anonymous +force_install_dir ") + installs(server) +
               QStringLiteral(" +app_update 2430930 validate +quit");
    }
    // Where the first journal line of `name` starting with `prefix` stands; -1 when none does.
    qsizetype journal_index(const QString& name, const QString& prefix) const {
        const QString start = name + QStringLiteral(": ") + prefix;
        for (qsizetype i = 0; i < journal.size(); ++i)
            if (journal[i].startsWith(start)) return i;
        return -1;
    }

    // The clock moves on as time would pass, until `done` or `limit`.
    template <typename Done>
    bool run_until(Done done, ms limit = ms(10 * 60'000), ms step = ms(20)) {
        return clock.run_until(done, limit, step);
    }
    // The fake server, started and answering on its RCON port; the journal starts afresh.
    void start_server(Server& server) {
        install_fake_server(server.paths().server_exe, {{QStringLiteral("save_leaves"), QStringLiteral("log")}});
        started_servers << server.paths().server_exe;
        ConfigTexts config = server.config_store().texts();
        config.set(ConfigKey::RconPort, QString::number(free_tcp_port()));
        config.set(ConfigKey::AdminPassword, QStringLiteral("admin pw"));
        server.config_store().set_texts(config);
        server.operations().start();
        ASSERT_TRUE(wait_for_fake_runs(server.paths().server_exe, 1));
        journal.clear();
        for (auto& member : members) member->lines.clear();
    }
    static bool idle(Server& server) {
        return !server.supervisor().operation() && !server.operations().update_check_running();
    }
    // The lock is free: a new turn holds at once.
    bool steamcmd_free() { return steamcmd.join(this)->held(); }

    TempAppDir dir;
    ManualClock clock;
    SteamcmdLock steamcmd;
    std::vector<std::unique_ptr<Member>> members;
    QStringList journal;
    QStringList started_servers;
};

TEST_F(SharedSteamcmd, UpdatesOfSeveralServersTakeTurnsInTheOrderAsked) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    Server& c = add(QStringLiteral("C"), QStringLiteral("servers/3"));
    install_steamcmd(400);

    a.operations().update_unattended();
    c.operations().update_unattended();
    b.operations().update_unattended();
    // Waiting, they show as updating: nothing else starts meanwhile.
    EXPECT_EQ(b.supervisor().state(), ServerState::Updating);
    EXPECT_EQ(c.supervisor().state(), ServerState::Updating);
    ASSERT_TRUE(run_until([&] { return idle(a) && idle(b) && idle(c); }));

    EXPECT_EQ(steamcmd_runs(), (QStringList{installs(a), installs(c), installs(b)}));
    // A's turn came at once; its steamcmd starts once the room on the drive is looked at.
    EXPECT_EQ(journal, (QStringList{
                           QStringLiteral("C: ") + WAITING,
                           QStringLiteral("B: ") + WAITING,
                           QStringLiteral("A: ") + START,
                           QStringLiteral("A: ") + command_line(a),
                           QStringLiteral("A: ") + DONE,
                           QStringLiteral("C: ") + START,
                           QStringLiteral("C: ") + command_line(c),
                           QStringLiteral("C: ") + DONE,
                           QStringLiteral("B: ") + START,
                           QStringLiteral("B: ") + command_line(b),
                           QStringLiteral("B: ") + DONE,
                       }));
    EXPECT_TRUE(steamcmd_free());
}

// Another server's update makes a check wait; the server's own update
// refuses it, as on a folder of one server. Only the checking server shows
// a check under way.
TEST_F(SharedSteamcmd, ACheckWaitsForAnotherServersUpdateAndIsRefusedDuringItsOwn) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    install_steamcmd(400);
    std::vector<bool> a_check_shown;
    QObject::connect(&a.operations(), &ServerOperations::update_check_running_changed,
                     [&](bool running) { a_check_shown.push_back(running); });
    QObject receiver;
    std::vector<UpdateCheckResult> a_checks;
    std::vector<UpdateCheckResult> b_checks;

    a.operations().update_unattended();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(QStringLiteral("A")).contains(START); }, 10000));
    a.operations().check_for_update(&receiver, [&](const UpdateCheckResult& result) { a_checks.push_back(result); });
    ASSERT_EQ(a_checks.size(), 1u);
    EXPECT_EQ(a_checks[0].error, QStringLiteral("服务器正在更新"));

    b.operations().check_for_update(&receiver, [&](const UpdateCheckResult& result) { b_checks.push_back(result); });
    EXPECT_TRUE(b.operations().update_check_running());
    EXPECT_FALSE(a.operations().update_check_running());
    EXPECT_EQ(lines(QStringLiteral("B")), QStringList{WAITING});
    // A second press while it waits is refused as one while it runs.
    b.operations().check_for_update(&receiver, [&](const UpdateCheckResult& result) { b_checks.push_back(result); });
    ASSERT_EQ(b_checks.size(), 1u);
    EXPECT_EQ(b_checks[0].error, QStringLiteral("正在检查更新"));

    ASSERT_TRUE(run_until([&] { return b_checks.size() == 2 && idle(a) && idle(b); }));
    EXPECT_EQ(steamcmd_runs(), (QStringList{installs(a), QStringLiteral("check")}));
    EXPECT_LT(journal_index(QStringLiteral("A"), DONE), journal_index(QStringLiteral("B"), CHECKING));
    EXPECT_NE(b_checks[1].error, QStringLiteral("服务器正在更新"));
    EXPECT_EQ(lines(QStringLiteral("B")).count(WAITING), 1);
    EXPECT_TRUE(a_check_shown.empty());
    EXPECT_TRUE(steamcmd_free());
}

// The scheduled restart with an update of B while A updates: B's players
// play on until A's steamcmd has ended; then B stops, updates and starts.
TEST_F(SharedSteamcmd, AServerToBeUpdatedRunsOnUntilItsTurnAtSteamcmd) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    install_steamcmd(600);
    start_server(b);
    ASSERT_EQ(b.supervisor().state(), ServerState::Loading);

    std::vector<bool> b_running_when_a_updated;
    QObject::connect(&a.operations(), &ServerOperations::update_finished,
                     [&](bool) { b_running_when_a_updated.push_back(b.supervisor().server_running()); });
    a.operations().update_unattended();
    b.operations().restart_for_maintenance(true);
    EXPECT_EQ(lines(QStringLiteral("B")), QStringList{WAITING});
    EXPECT_EQ(b.supervisor().state(), ServerState::Updating);
    EXPECT_TRUE(b.supervisor().server_running());

    ASSERT_TRUE(run_until([&] {
        return fake_program_runs(b.paths().server_exe).size() == 2 &&
               b.supervisor().state() == ServerState::Running && idle(a);
    }));
    EXPECT_EQ(b_running_when_a_updated, std::vector<bool>{true});
    EXPECT_EQ(steamcmd_runs(), (QStringList{installs(a), installs(b)}));
    const QString B = QStringLiteral("B");
    EXPECT_LT(journal_index(QStringLiteral("A"), DONE), journal_index(B, QStringLiteral("服务器已停止")));
    EXPECT_LT(journal_index(B, QStringLiteral("服务器已停止")), journal_index(B, START));
    EXPECT_LT(journal_index(B, START), journal_index(B, DONE));
    EXPECT_LT(journal_index(B, DONE), journal_index(B, QStringLiteral("服务器进程已启动")));
    EXPECT_EQ(lines(B).count(WAITING), 1);
    EXPECT_TRUE(steamcmd_free());
}

// Two servers of the folder told to fetch steamcmd first: the second waits
// for the first's turn, and by then steamcmd is there to use.
TEST_F(SharedSteamcmd, TwoServersFetchingSteamcmdDownloadItOnce) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    LocalHttpServer http;
    http.serve("/steamcmd.zip", {200, zip_of({{"steamcmd.exe", fake_program_bytes(), true}})});
    write_fake_program_behaviour(steamcmd_exe(), {{QStringLiteral("linger_ms"), QStringLiteral("300")},
                                                  {QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    for (Server* server : {&a, &b}) {
        ConfigTexts config = server->config_store().texts();
        config.set(ConfigKey::SteamcmdDownloadUrl, http.url("/steamcmd.zip"));
        server->config_store().set_texts(config);
    }

    a.operations().update(true);
    b.operations().update(true);
    EXPECT_EQ(lines(QStringLiteral("B")), QStringList{WAITING});
    ASSERT_TRUE(run_until([&] { return idle(a) && idle(b); }));
    EXPECT_EQ(http.requests("/steamcmd.zip"), 1);
    EXPECT_EQ(steamcmd_runs(), (QStringList{installs(a), installs(b)}));
    EXPECT_EQ(lines(QStringLiteral("A")).count(QStringLiteral("steamcmd 下载完成")), 1);
    EXPECT_EQ(lines(QStringLiteral("B")), (QStringList{WAITING, START, command_line(b), DONE}));
    EXPECT_TRUE(steamcmd_free());
}

// The operator's update of a running server waits for its turn with the
// server running too. A stop pressed meanwhile calls off only the start after
// the update: at its turn the server stops, is updated and stays stopped.
TEST_F(SharedSteamcmd, AStopWhileTheOperatorsUpdateWaitsForItsTurnKeepsTheServerStoppedAfterIt) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    install_steamcmd(600);
    start_server(b);

    a.operations().update_unattended();
    b.operations().update();
    EXPECT_EQ(b.supervisor().state(), ServerState::Updating);
    EXPECT_TRUE(b.supervisor().server_running());
    b.operations().stop();
    EXPECT_EQ(lines(QStringLiteral("B")),
              (QStringList{WAITING, QStringLiteral("更新完成后将不再启动服务器")}));
    EXPECT_TRUE(b.supervisor().server_running());

    ASSERT_TRUE(run_until([&] { return idle(a) && idle(b); }));
    EXPECT_EQ(b.supervisor().state(), ServerState::Stopped);
    EXPECT_EQ(steamcmd_runs(), (QStringList{installs(a), installs(b)}));
    EXPECT_EQ(fake_program_runs(b.paths().server_exe).size(), 1u);
    EXPECT_LT(journal_index(QStringLiteral("A"), DONE), journal_index(QStringLiteral("B"), QStringLiteral("服务器已停止")));
    EXPECT_TRUE(lines(QStringLiteral("B")).contains(DONE));
}

// A check of a server whose update holds steamcmd while the server stops
// runs at once, as on a folder of one server, and the update waits for it;
// another server's update waits for both.
TEST_F(SharedSteamcmd, AServersOwnCheckDuringTheStopForItsUpdateGoesFirstAndKeepsOthersOut) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    install_steamcmd(400);
    start_server(b);
    ASSERT_EQ(b.supervisor().state(), ServerState::Loading);

    b.operations().restart_for_maintenance(true);
    // Stopping once the room on the drive is looked at: its turn came at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.supervisor().state() != ServerState::Updating; }, 10000));
    QObject receiver;
    std::vector<UpdateCheckResult> b_checks;
    b.operations().check_for_update(&receiver, [&](const UpdateCheckResult& result) { b_checks.push_back(result); });
    EXPECT_TRUE(lines(QStringLiteral("B")).contains(CHECKING));
    a.operations().update_unattended();
    EXPECT_EQ(lines(QStringLiteral("A")), QStringList{WAITING});

    ASSERT_TRUE(run_until([&] {
        return !b_checks.empty() && idle(a) && b.supervisor().state() == ServerState::Running &&
               fake_program_runs(b.paths().server_exe).size() == 2;
    }));
    EXPECT_EQ(steamcmd_runs(), (QStringList{QStringLiteral("check"), installs(b), installs(a)}));
    EXPECT_EQ(lines(QStringLiteral("B")).count(WAITING), 0);
    EXPECT_TRUE(steamcmd_free());
}

// A server that goes (the tool closes) while its update, its check or its
// turn before a stop waits leaves the queue: the one behind it comes next,
// and its steamcmd never runs.
TEST_F(SharedSteamcmd, AServerThatGoesWhileItWaitsLeavesTheQueue) {
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    Server& c = add(QStringLiteral("C"), QStringLiteral("servers/3"));
    Server& d = add(QStringLiteral("D"), QStringLiteral("servers/4"));
    Server& e = add(QStringLiteral("E"), QStringLiteral("servers/5"));
    install_steamcmd(400);
    start_server(b);
    QObject receiver;
    bool c_checked = false;

    a.operations().update_unattended();
    b.operations().restart_for_maintenance(true);
    c.operations().check_for_update(&receiver, [&](const UpdateCheckResult&) { c_checked = true; });
    d.operations().update_unattended();
    e.operations().update_unattended();
    ASSERT_EQ(e.supervisor().state(), ServerState::Updating);
    for (const char* name : {"B", "C", "D"}) member(QString::fromLatin1(name)).server.reset();

    ASSERT_TRUE(run_until([&] { return idle(a) && idle(e); }));
    QTest::qWait(200);
    EXPECT_FALSE(c_checked);
    EXPECT_EQ(steamcmd_runs(), (QStringList{installs(a), installs(e)}));
    for (const char* name : {"B", "C", "D"}) EXPECT_EQ(lines(QString::fromLatin1(name)), QStringList{WAITING}) << name;
    EXPECT_EQ(journal_index(QStringLiteral("E"), START), journal_index(QStringLiteral("A"), DONE) + 1);
    EXPECT_TRUE(steamcmd_free());
}

// A steamcmd left running by an earlier tool belongs to the folder: the
// server in the folder itself waits for it, the others queue behind it.
TEST_F(SharedSteamcmd, OnlyTheServerInTheFolderItselfTakesOverALeftSteamcmdAndTheOthersWaitForIt) {
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    Server& a = add(QStringLiteral("A"));
    install_steamcmd(800);
    auto left = platform::ChildProcess::start(QDir::toNativeSeparators(steamcmd_exe()).toStdString(), {}, {});
    ASSERT_TRUE(left.process);
    ASSERT_TRUE(wait_for_fake_runs(steamcmd_exe(), 1));

    EXPECT_FALSE(b.operations().adopt_running_update());
    EXPECT_EQ(b.supervisor().state(), ServerState::Stopped);
    ASSERT_TRUE(a.operations().adopt_running_update());
    EXPECT_EQ(a.supervisor().state(), ServerState::Updating);
    b.operations().update_unattended();
    EXPECT_EQ(lines(QStringLiteral("B")), QStringList{WAITING});

    ASSERT_TRUE(run_until([&] { return idle(a) && idle(b); }));
    EXPECT_EQ(steamcmd_runs(), (QStringList{QStringLiteral("-"), installs(b)}));
    // A's outcome (from what steamcmd left) before B's steamcmd begins.
    EXPECT_LT(journal_index(QStringLiteral("A"), QStringLiteral("服务器下载/更新")),
              journal_index(QStringLiteral("B"), START));
    EXPECT_TRUE(steamcmd_free());
}

// A steamcmd of the folder that no server here started holds the folder's
// turn whichever server runs, found at start-up (while the server in the
// folder itself runs, so that nobody takes it over) or started since: an
// update and a check wait for its end, and no second steamcmd runs beside it.
class FoundRunning : public SharedSteamcmd, public ::testing::WithParamInterface<bool> {};

TEST_P(FoundRunning, ASteamcmdFoundRunningHoldsTheTurnWhicheverServerRuns) {
    const bool at_start_up = GetParam();
    Server& a = add(QStringLiteral("A"));
    Server& b = add(QStringLiteral("B"), QStringLiteral("servers/2"));
    start_server(a);
    const auto start_up = [&] {
        EXPECT_FALSE(a.operations().adopt_running_update());
        EXPECT_FALSE(b.operations().adopt_running_update());
    };
    if (!at_start_up) start_up();
    install_fake_program(steamcmd_exe(), {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    auto left = platform::ChildProcess::start(QDir::toNativeSeparators(steamcmd_exe()).toStdString(), {}, {});
    ASSERT_TRUE(left.process);
    ASSERT_TRUE(wait_for_fake_runs(steamcmd_exe(), 1));
    // The runs of this tool end soon.
    write_fake_program_behaviour(steamcmd_exe(), {{QStringLiteral("linger_ms"), QStringLiteral("100")},
                                                  {QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    if (at_start_up) start_up();

    b.operations().update_unattended();
    QObject receiver;
    std::vector<UpdateCheckResult> a_checks;
    a.operations().check_for_update(&receiver,
                                    [&](const UpdateCheckResult& result) { a_checks.push_back(result); });
    EXPECT_EQ(lines(QStringLiteral("B")), QStringList{FOUND_RUNNING});
    EXPECT_EQ(lines(QStringLiteral("A")), QStringList{WAITING});
    EXPECT_EQ(b.supervisor().state(), ServerState::Updating);
    EXPECT_TRUE(a.operations().update_check_running());
    clock.run_until([] { return false; }, 5s);
    EXPECT_EQ(steamcmd_runs(), QStringList{QStringLiteral("-")});
    EXPECT_TRUE(a_checks.empty());

    left.process->kill();
    ASSERT_EQ(left.process->wait_for(10s).outcome, platform::ChildProcess::WaitResult::Outcome::Ended);
    ASSERT_TRUE(run_until([&] { return a_checks.size() == 1 && idle(a) && idle(b); }));
    EXPECT_EQ(steamcmd_runs(), (QStringList{QStringLiteral("-"), installs(b), QStringLiteral("check")}));
    EXPECT_EQ(lines(QStringLiteral("B")), (QStringList{FOUND_RUNNING, START, command_line(b), DONE}));
    EXPECT_TRUE(a.supervisor().server_running());
    EXPECT_TRUE(steamcmd_free());
}

INSTANTIATE_TEST_SUITE_P(SharedSteamcmd, FoundRunning, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FoundAtStartUp" : "StartedSince";
                         });

}  // namespace
