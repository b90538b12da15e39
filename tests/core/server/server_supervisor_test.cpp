/*
 * Runs a server supervisor and its operations through starts, crashes, stops, restarts, updates
 * and closing, with fake programs in place of the server and steamcmd. Two kinds of time meet
 * here: the fakes live in real time, so tests wait for their log lines, states or recorded runs,
 * while the supervisor's delays and run lengths follow s.clock, which moves only when a test
 * advances it. A usual test installs a fake, starts it, waits for an event and then advances the
 * clock to the next one. What came of it is read from the log lines, the message boxes, the state
 * and the arguments the fakes recorded.
 */
#include "core/server/server_supervisor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "support/qt_print.h"
#include "support/system_kind.h"
#include "supervised.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;

// Log lines compared word for word, except EXIT_LINE: it stops before the exit code and is matched
// as a prefix. GIVE_UP is also the text of the box that goes with it.
const QString STOPPED = QStringLiteral("服务器已停止");
const QString FORCED = QStringLiteral("服务器已被强制终止");
const QString NOT_RUNNING = QStringLiteral("服务器未在运行");
const QString EXIT_LINE = QStringLiteral("服务器进程已退出 (退出代码: ");
const QString GIVE_UP = QStringLiteral("服务器在 15 分钟内崩溃 3 次，已停止自动重启");
const QString UPDATE_DONE = QStringLiteral("服务器下载/更新完成");

// Makes the parent folder first, because QFile creates a file but no folders. A failed open is
// recorded and leaves only this helper: the calling test goes on.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing copy fails a comparison with expected
// content.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With -1 the fake does not end by itself, so a test with it sees no exit it did not cause.
const QMap<QString, QString> LINGERS = {{QStringLiteral("linger_ms"), QStringLiteral("-1")}};

// The logged command masks the admin password with a fixed ********, while the server password,
// left empty here, shows as empty.
TEST(ServerSupervisor, AStartRunsTheFieldsAsTheyStandAndTheExitIsLoggedOnceWithItsCode) {
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("300")}, {QStringLiteral("exit_code"), QStringLiteral("3")}});
    s.set_field(ConfigKey::SessionName, QStringLiteral("My Server"));
    s.set_field(ConfigKey::AdminPassword, QStringLiteral("geheim"));
    s.set_field(ConfigKey::AutoRestartOnCrash, QStringLiteral("false"));

    s.start();
    // A started process is Loading at first; Running is seen in this document only for a server
    // that was found already running.
    ASSERT_EQ(s.supervisor->state(), ServerState::Loading);
    const QString command = QStringLiteral("启动命令：") + QDir::toNativeSeparators(s.exe()) +
                            QStringLiteral(" TheIsland_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888"
                                           "?RCONPort=9999?RCONEnabled=True?ServerPassword=?ServerAdminPassword=******** "
                                           "-WinLiveMaxPlayers=70");
    EXPECT_EQ(s.lines(), (QStringList{command, s.started_line()}));

    // Moved while the fake is still in its 300 ms of real time, so by the supervisor's clock the
    // run lasted a minute and the crash line carries no hint.
    s.clock.advance(1min);  // not a quick exit
    ASSERT_TRUE(s.wait_for_line(QStringLiteral("服务器意外退出 (退出代码: 3)")));
    // Skips the command and the started line, which leaves the two lines of the exit.
    EXPECT_EQ(s.lines().mid(2), (QStringList{QStringLiteral("服务器进程已退出 (退出代码: 3)"),
                                             QStringLiteral("服务器意外退出 (退出代码: 3)")}));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    // No second report of the same end, and no restart when the operator turned it off.
    QTest::qWait(300);
    // Far past the restart delay, so a restart still pending would fire and add to the 2 + 2
    // lines.
    s.clock.advance(1min);
    EXPECT_EQ(s.lines().size(), 4);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
    EXPECT_TRUE(s.boxes().empty());
}

// On the test's clock the crashes come at 1:00, 2:10, 3:20 and 4:30, with restarts 10 seconds
// after each of the first three. All of it falls within the 15 minutes, so the fourth crash finds
// three restarts used up and gets none.
TEST(ServerSupervisor, ACrashRestartsAfterTheDelayWithTheLastCommandUntilTheThirdWithinTheWindow) {
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("100")}, {QStringLiteral("exit_code"), QStringLiteral("7")}});
    s.start();
    // Each run lasts a minute before the crash: no quick exit.
    s.clock.advance(1min);
    // An edit after the start does not change what the watchdog restarts.
    s.set_field(ConfigKey::SessionName, QStringLiteral("Edited"));
    const QString crash = QStringLiteral("服务器意外退出 (退出代码: 7)");

    for (int k = 1; k <= 3; ++k) {
        // The second argument asks for the k-th such line, as the earlier crashes left the same
        // text in the log.
        ASSERT_TRUE(s.wait_for_line(crash, k)) << k;
        EXPECT_EQ(s.supervisor->state(), ServerState::Starting);
        EXPECT_EQ(s.lines().last(), QStringLiteral("服务器将在 10 秒后自动重启"));
        // Stops a millisecond short of the delay to pin its exact length: for k = 1 there is still
        // one run here, and the next millisecond brings the second.
        s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY - 1ms);
        EXPECT_EQ(fake_program_runs(s.exe()).size(), static_cast<std::size_t>(k));
        s.clock.advance(1ms);
        EXPECT_TRUE(s.lines().contains(QStringLiteral("正在自动重启服务器 (第 %1 次)").arg(k)));
        // Comes before the wait for the run: the fake ends after 100 ms, and a crash seen before
        // the clock moved would count as a quick exit.
        s.clock.advance(1min);
        ASSERT_TRUE(wait_for_fake_runs(s.exe(), k + 1));
    }
    ASSERT_TRUE(s.wait_for_line(crash, 4));
    EXPECT_EQ(s.lines().last(), GIVE_UP);
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(s.boxes()[0].text, GIVE_UP);
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    // Would fire a restart still pending after giving up; the four runs are the first start and
    // three restarts.
    s.clock.advance(1min);
    const auto runs = fake_program_runs(s.exe());
    ASSERT_EQ(runs.size(), 4u);
    // The same arguments throughout, though the session name was edited after the first start: an
    // automatic restart repeats the last command and does not read the fields again.
    for (const FakeRun& run : runs) EXPECT_EQ(run.args, runs[0].args);

    // Restarts older than the window no longer count.
    s.clock.advance(ServerSupervisor::CRASH_WINDOW);
    s.start();
    s.clock.advance(1min);
    ASSERT_TRUE(s.wait_for_line(crash, 5));
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);
    // Once from the first round and once now: with the old restarts out of the window the
    // numbering begins again at 1.
    EXPECT_EQ(s.lines().count(QStringLiteral("正在自动重启服务器 (第 1 次)")), 2);
}

// Appended to the crash line of a quick exit. The box that ends the restarts gives the same advice
// on a line of its own, without the brackets.
const QString RUNTIME_HINT = QStringLiteral("（可能缺少运行库：请安装 Microsoft Visual C++ 运行库和 DirectX）");
const QString QUICK_GIVE_UP = QStringLiteral("服务器连续 2 次启动后立即退出，已停止自动重启");

// A server that ends at once lacks something: the second such end in a row
// stops the restarts, before the crash window's three are used up.
TEST(ServerSupervisor, TwoQuickExitsInARowStopTheRestartsWithAHintAtWhatToInstall) {
    Supervised s;
    // No linger, so the fake ends at once; the clock is not moved during the run, which therefore
    // has no length for the supervisor.
    s.install({{QStringLiteral("exit_code"), QStringLiteral("5")}});
    const QString crash = QStringLiteral("服务器意外退出 (退出代码: 5)") + RUNTIME_HINT;
    s.start();
    ASSERT_TRUE(s.wait_for_line(crash));
    EXPECT_EQ(s.lines().last(), QStringLiteral("服务器将在 10 秒后自动重启"));
    EXPECT_TRUE(s.boxes().empty());

    // The restart's run is as short, measured from the restart.
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);
    ASSERT_TRUE(s.wait_for_line(crash, 2));
    ASSERT_TRUE(s.wait_for_line(QUICK_GIVE_UP));
    // The crash itself is still logged, with its hint, before the line that gives up.
    EXPECT_EQ(s.lines().mid(s.lines().size() - 2), (QStringList{crash, QUICK_GIVE_UP}));
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].text,
              QUICK_GIVE_UP + QStringLiteral("\n可能缺少运行库：请安装 Microsoft Visual C++ 运行库和 DirectX"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    s.clock.advance(1min);
    // Real time on top of the clock's, so that a process started by mistake could record its run.
    QTest::qWait(100);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 2u);
    // The two limits are separate: two quick exits stop the restarts while the crash window still
    // has room.
    EXPECT_FALSE(s.lines().contains(GIVE_UP));
}

// Only ends in a row count: a run past the quick time in between starts the count again.
TEST(ServerSupervisor, ALongRunEndsTheRowOfQuickExitsAndItsCrashIsAPlainOne) {
    Supervised s;
    // The 300 ms leave time to move the clock while the fake still runs, which is what makes a run
    // long or quick here.
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("300")}, {QStringLiteral("exit_code"), QStringLiteral("5")}});
    const QString crash = QStringLiteral("服务器意外退出 (退出代码: 5)");
    s.start();  // quick
    ASSERT_TRUE(s.wait_for_line(crash + RUNTIME_HINT));
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);
    // A step of its own: the advance before it fires the restart, so the whole of this one counts
    // as the new run's length, one millisecond past the limit.
    s.clock.advance(ServerSupervisor::QUICK_EXIT + 1ms);  // long
    ASSERT_TRUE(s.wait_for_line(crash));
    EXPECT_EQ(s.lines().last(), QStringLiteral("服务器将在 10 秒后自动重启"));
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);  // quick again, the first of a new row
    // The second line with the hint, yet not the second in a row: the plain crash between them
    // reset the count, so a restart is announced again.
    ASSERT_TRUE(s.wait_for_line(crash + RUNTIME_HINT, 2));
    EXPECT_EQ(s.lines().last(), QStringLiteral("服务器将在 10 秒后自动重启"));
    EXPECT_FALSE(s.lines().contains(QUICK_GIVE_UP));
    EXPECT_TRUE(s.boxes().empty());
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);
    EXPECT_TRUE(wait_for_fake_runs(s.exe(), 4));
}

// Windows' code for a DLL it could not find says it all, however long the run.
TEST(ServerSupervisor, TheMissingDllCodeGetsTheHintEvenAfterALongRun) {
    if (!on_windows()) GTEST_SKIP() << "exit codes beyond 255 exist only on Windows";
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("300")},
               {QStringLiteral("exit_code"), QString::number(ServerSupervisor::DLL_NOT_FOUND_EXIT_CODE)}});
    s.start();
    s.clock.advance(1min);
    // The code is 0xC0000135 read as a signed 32-bit number: 3221225781 - 4294967296 =
    // -1073741515. The minute advanced above rules out the quick exit as the reason for the hint.
    ASSERT_TRUE(s.wait_for_line(QStringLiteral("服务器意外退出 (退出代码: -1073741515)") + RUNTIME_HINT));
    EXPECT_EQ(s.lines().last(), QStringLiteral("服务器将在 10 秒后自动重启"));
}

// Between a crash and its restart there is no process to stop, only a delay to call off, so the
// stop takes effect at once and logs a line of its own.
TEST(ServerSupervisor, AStopCancelsAPendingAutomaticRestart) {
    Supervised s;
    s.install({{QStringLiteral("exit_code"), QStringLiteral("1")}});
    s.start();
    // Starting is the state during the delay, reached here by the crash of a fake that ends at
    // once.
    ASSERT_TRUE(s.wait_for_state(ServerState::Starting));
    s.operations->stop();
    EXPECT_EQ(s.lines().last(), QStringLiteral("已取消自动重启"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    s.clock.advance(1min);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

// The running server is recognised by the path of its program and not by its file name: the copy
// in the other folder has the same name and is passed over.
TEST(ServerSupervisor, ANewSupervisorAdoptsTheServerAnEarlierOneStartedAndOnlyThatOne) {
    Supervised s;
    // A copy of the same program elsewhere is another server.
    const QString elsewhere = s.dir.path(QStringLiteral("other/ArkAscendedServer.exe"));
    install_fake_program(elsewhere, LINGERS);
    auto other = platform::ChildProcess::start(QDir::toNativeSeparators(elsewhere).toStdString(), {}, {});
    ASSERT_TRUE(other.process);
    // The copy must be up before the search, or finding nothing would prove nothing.
    ASSERT_TRUE(wait_for_fake_runs(elsewhere, 1));

    s.supervisor->adopt_running_server();
    EXPECT_TRUE(s.lines().isEmpty());
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    s.install(LINGERS);
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // Read before the reopening, since the new supervisor must report this same process.
    const std::int64_t pid = *s.supervisor->server_pid();
    // Replaces the supervisor but leaves the server process running, as closing and opening the
    // tool would.
    s.reopen();
    s.lines().clear();

    s.supervisor->adopt_running_server();
    EXPECT_EQ(s.lines(), QStringList{QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(pid)});
    // An adopted server is Running at once, without the Loading that follows a start of its own.
    EXPECT_EQ(s.supervisor->state(), ServerState::Running);
    EXPECT_EQ(s.supervisor->server_pid(), pid);

    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器已在运行中！"));

    // A stop works on an adopted process as on one's own: its end is noticed, logged once and not
    // taken for a crash.
    s.operations->stop();
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopping);
    ASSERT_TRUE(s.wait_for_line(STOPPED));
    EXPECT_EQ(s.count_starting_with(EXIT_LINE), 1);
    EXPECT_EQ(s.count_starting_with(QStringLiteral("服务器意外退出")), 0);
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);

    // The test started this copy itself and it lingers without end, so the test has to end it.
    other.process->kill();
    other.process->wait_for(10s);
}

// A tool closed during an update leaves its steamcmd running; the next one
// waits for it as for its own update: no start, no second steamcmd meanwhile.
TEST(ServerSupervisor, ASteamcmdLeftRunningByAnEarlierToolIsWaitedFor) {
    Supervised s;
    const QString steamcmd = s.dir.context.paths.steamcmd_exe;
    // With no steamcmd running there is nothing to wait for, and the state is left alone.
    EXPECT_FALSE(s.operations->adopt_running_update());
    // Long enough in real time for the refusals below to happen while steamcmd still runs.
    install_fake_program(steamcmd, {{QStringLiteral("linger_ms"), QStringLiteral("1500")}});
    auto left = platform::ChildProcess::start(QDir::toNativeSeparators(steamcmd).toStdString(), {}, {});
    ASSERT_TRUE(left.process);
    ASSERT_TRUE(wait_for_fake_runs(steamcmd, 1));

    ASSERT_TRUE(s.operations->adopt_running_update());
    EXPECT_EQ(s.lines(),
              QStringList{QStringLiteral("检测到正在运行的 steamcmd (PID: %1)，等待它完成").arg(left.process->id())});
    EXPECT_EQ(s.supervisor->state(), ServerState::Updating);
    // With a server in place, the refused start can only come from the update and not from a
    // missing program.
    s.install(LINGERS);
    s.start();
    s.update();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器正在更新，请等待更新完成后再启动。"));
    EXPECT_EQ(s.boxes()[1].text, QStringLiteral("服务器正在更新，请等待当前更新完成。"));

    ASSERT_TRUE(s.wait_for_state(ServerState::Stopped));
    // Still the one run the test began, so the refused update started no steamcmd; nor did the
    // server start when the wait ended.
    EXPECT_EQ(fake_program_runs(steamcmd).size(), 1u);
    EXPECT_TRUE(fake_program_runs(s.exe()).empty());
    remove_fake_program(steamcmd);
}

// A start looks for a running process first. The supervisor knows nothing of this one until then,
// takes it over and still refuses the start with the usual box.
TEST(ServerSupervisor, AServerStartedBehindTheToolsBackIsTakenOverNotStartedTwice) {
    Supervised s;
    s.install(LINGERS);
    auto outside = platform::ChildProcess::start(QDir::toNativeSeparators(s.exe()).toStdString(), {}, {});
    ASSERT_TRUE(outside.process);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

    s.start();
    EXPECT_EQ(s.lines(), QStringList{QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(outside.process->id())});
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器已在运行中！"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Running);
    // Gives a second process time to record its run, had one been started.
    QTest::qWait(200);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

TEST(ServerSupervisor, AnUpdateWhileRunningAsksAndYesStopsUpdatesAndStartsAgain) {
    Supervised s;
    s.install(LINGERS);
    install_fake_program(s.dir.context.paths.steamcmd_exe,
                         {{QStringLiteral("linger_ms"), QStringLiteral("500")}, {QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // Kept now because started_line() is asked again after the update, when another process runs.
    const QString first_start = s.started_line();

    // The answer to the coming question is No, which must leave the server and the log as they
    // were.
    s.dir.boxes.answers = {false};
    s.update();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Question);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器正在运行。是否先停止服务器再更新？"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
    // All three come from the start: the warning about the missing admin password, the command and
    // the started process.
    EXPECT_EQ(s.lines().size(), 3);

    // Records each change, because Stopping can be over before a wait that looks at the current
    // state sees it.
    std::vector<ServerState> states;
    QObject::connect(s.supervisor.get(), &ServerSupervisor::state_changed,
                     [&states](ServerState state) { states.push_back(state); });
    s.dir.boxes.answers = {true};
    s.update();
    // The room on the drive is looked at first, the server running on meanwhile.
    EXPECT_EQ(s.supervisor->state(), ServerState::Updating);
    EXPECT_TRUE(s.supervisor->server_running());
    // Waiting for Updating alone would succeed at once, as that is already the state during the
    // look at the drive. Once Stopping has been seen, the next Updating is the download's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(states.begin(), states.end(), ServerState::Stopping) > 0; },
                                20000));
    ASSERT_TRUE(s.wait_for_state(ServerState::Updating));

    // One operation at a time.
    s.start();
    s.update();
    // Two questions, for the No and the Yes, and two warnings for the presses refused now.
    ASSERT_EQ(s.boxes().size(), 4u);
    EXPECT_EQ(s.boxes()[2].kind, Kind::Warning);
    EXPECT_EQ(s.boxes()[2].text, QStringLiteral("服务器正在更新，请等待更新完成后再启动。"));
    EXPECT_EQ(s.boxes()[3].kind, Kind::Warning);
    EXPECT_EQ(s.boxes()[3].text, QStringLiteral("服务器正在更新，请等待当前更新完成。"));
    ASSERT_TRUE(wait_for_fake_runs(s.dir.context.paths.steamcmd_exe, 1));

    ASSERT_TRUE(s.wait_for_line(UPDATE_DONE));
    EXPECT_EQ(fake_program_runs(s.dir.context.paths.steamcmd_exe).size(), 1u);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 2));
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
    // Keeps only the milestones, so other lines in between do not matter and their order alone is
    // compared.
    QStringList order;
    for (const QString& line : s.lines()) {
        if (line == STOPPED || line == UPDATE_DONE || line.startsWith(QStringLiteral("服务器进程已启动")) ||
            line == QStringLiteral("开始下载/更新服务器..."))
            order << line;
    }
    EXPECT_EQ(order, (QStringList{first_start, STOPPED, QStringLiteral("开始下载/更新服务器..."), UPDATE_DONE,
                                  s.started_line()}));
    EXPECT_EQ(s.boxes().back().text, QStringLiteral("服务器下载/更新完成！"));
}

// The fake ignores the polite request, so only the forced end after STOP_WAIT can stop it. Until
// then the state stays Stopping and further starts and restarts are refused.
TEST(ServerSupervisor, AServerThatIgnoresTheRequestIsKilledWhenTheWaitRunsOut) {
    if (on_windows())
        GTEST_SKIP() << "on Windows a stop's request is TerminateProcess, which no program can ignore; the forced "
                        "path after the wait is covered where the request is a signal";
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}, {QStringLiteral("ignore_term"), QStringLiteral("1")}});
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

    s.operations->stop();
    s.start();
    s.restart();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器正在停止，请等待停止完成后再启动。"));
    EXPECT_EQ(s.boxes()[1].text, QStringLiteral("服务器正在停止，请等待停止完成后再重启。"));

    s.clock.advance(ServerSupervisor::STOP_WAIT - 1ms);
    // Real time for an early kill to show, with the clock held one millisecond before the end of
    // the wait.
    QTest::qWait(300);
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopping);
    s.clock.advance(1ms);
    ASSERT_TRUE(s.wait_for_line(FORCED));
    // A kill logs the exit line too, once, and the forced line follows it in place of the usual
    // stopped one.
    EXPECT_EQ(s.count_starting_with(EXIT_LINE), 1);
    EXPECT_EQ(s.lines().last(), FORCED);
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
}

TEST(ServerSupervisor, RestartStopsThenStartsTheFieldsASecondLater) {
    Supervised s;
    s.install(LINGERS);
    // With nothing running, a restart says so and goes on to a start after the same delay.
    s.restart();
    EXPECT_EQ(s.lines(), (QStringList{NOT_RUNNING, QStringLiteral("正在重启服务器...")}));
    EXPECT_EQ(s.supervisor->state(), ServerState::Starting);
    s.clock.advance(ServerSupervisor::RESTART_DELAY);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

    // Unlike an automatic restart after a crash, one the operator asks for reads the fields again,
    // so the new name must reach the second run.
    s.set_field(ConfigKey::SessionName, QStringLiteral("Renamed"));
    s.restart();
    ASSERT_TRUE(s.wait_for_line(STOPPED));
    EXPECT_EQ(s.lines().last(), QStringLiteral("正在重启服务器..."));
    s.clock.advance(ServerSupervisor::RESTART_DELAY);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 2));
    // The map and its options joined by ? are the first argument; [1] is the second run.
    EXPECT_TRUE(fake_program_runs(s.exe())[1].args[0].contains(QStringLiteral("SessionName=Renamed?")));
}

// A server added or copied has working copies but none of its own yet: it
// would start with the game's defaults though its tabs show other settings.
TEST(ServerSupervisor, AStartWritesAMissingServerCopyFromTheWorkingCopyAndKeepsAnExistingOne) {
    Supervised s;
    const PathTable& paths = s.dir.context.paths;
    // Written with \r\n to show that the copy is made byte for byte.
    const QByteArray game_ini = "[/Script/ShooterGame.ShooterGameMode]\r\nKillXPMultiplier=2\r\n";
    const QByteArray own_settings = "[ServerSettings]\r\nDifficultyOffset=0.5\r\n";
    write_file(paths.game_ini_path, game_ini);
    write_file(paths.game_user_settings_path, "[ServerSettings]\r\nDifficultyOffset=1\r\n");
    // Its value, 0.5, differs from the working copy's 1, so an overwritten file would be noticed.
    write_file(paths.game_user_settings_server_path, own_settings);
    s.install(LINGERS);
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    EXPECT_EQ(read_file(paths.game_ini_server_path), game_ini);
    EXPECT_EQ(read_file(paths.game_user_settings_server_path), own_settings);
    EXPECT_EQ(s.lines().filter(QStringLiteral("服务器配置中没有 Game.ini，已从本地副本写入：") +
                               QDir::toNativeSeparators(paths.game_ini_server_path)).size(), 1)
        << s.lines().join(u'\n').toStdString();
    EXPECT_EQ(s.lines().filter(QStringLiteral("GameUserSettings.ini，已从本地副本写入")).size(), 0);
}

// Stopping a restart in its save keeps the server stopped: the operator asked for it to end.
TEST(ServerSupervisor, AStopDuringTheSaveOfARestartLeavesTheServerStopped) {
    Supervised s;
    // A save of 1500 ms keeps the restart in its Saving state long enough for the stop to arrive
    // there.
    start_server(s, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}, {QStringLiteral("save_ms"), QStringLiteral("1500")}});
    s.restart();
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Saving; }, 30s));
    s.operations->stop();
    EXPECT_EQ(s.lines().last(), QStringLiteral("服务器正在停止，停止后将不再启动"));
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->at_rest(); }, 5min));
    // Well past the delay of a restart, so a start that had not been dropped would show as a
    // second run.
    s.clock.advance(1min);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
    EXPECT_EQ(s.lines().count(STOPPED), 1);
}

// Without an installed server the start still logs its password warning and the command, and fails
// only when the process cannot be created. With the first stop's line that makes four.
TEST(ServerSupervisor, StopWithNothingRunningAndAStartBeforeTheDownload) {
    Supervised s;
    s.operations->stop();
    EXPECT_EQ(s.lines(), QStringList{NOT_RUNNING});

    s.start();
    ASSERT_EQ(s.lines().size(), 4);
    EXPECT_EQ(s.lines()[1], QStringLiteral("未设置管理员密码：无法通过 RCON 保存世界，停止服务器时未保存的进度会丢失"));
    EXPECT_TRUE(s.lines()[2].startsWith(QStringLiteral("启动命令：")));
    EXPECT_TRUE(s.lines()[3].startsWith(QStringLiteral("启动服务器失败：")));
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    // The box repeats the failure line of the log unchanged.
    EXPECT_EQ(s.boxes()[0].text, s.lines()[3]);
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    EXPECT_FALSE(s.supervisor->server_pid());
}

TEST(ServerSupervisor, ClosingAsksWhileTheServerRunsAndWaitsForAStopUnderWay) {
    Supervised s;
    using Answer = CloseAnswer;
    EXPECT_EQ(s.close(), Answer::Close);
    EXPECT_TRUE(s.boxes().empty());

    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}, {QStringLiteral("ignore_term"), QStringLiteral("1")}});
    s.start();
    // Answers are used in order: No keeps the tool open, Yes closes it with the server left
    // running.
    s.dir.boxes.answers = {false, true};
    EXPECT_EQ(s.close(), Answer::Stay);
    EXPECT_EQ(s.close(), Answer::Close);
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Question);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));

    s.operations->stop();
    // No box this time: with a stop under way the close only waits for its end, so the count stays
    // at two.
    EXPECT_EQ(s.close(), Answer::CloseWhenStopped);
    EXPECT_EQ(s.boxes().size(), 2u);
}

// Closing during the stop half of a restart cancels the start that was to
// follow: the operator is told so and may stay.
TEST(ServerSupervisor, ClosingDuringTheStopOfARestartAsksAndTheServerThenStaysStopped) {
    Supervised s;
    using Answer = CloseAnswer;
    // The save takes 300 ms, so the restart is still in its stop half when the tool is asked to
    // close.
    s.install_rcon_server({{QStringLiteral("save_ms"), QStringLiteral("300")},
                           {QStringLiteral("save_leaves"), QStringLiteral("log")},
                           {QStringLiteral("exit_ms"), QStringLiteral("50")}});
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.restart();
    ASSERT_EQ(s.supervisor->state(), ServerState::Saving);

    s.dir.boxes.answers = {false, true};
    EXPECT_EQ(s.close(), Answer::Stay);
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Question);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器正在停止，之后将重启服务器。关闭 Quorvane 会取消这次重启，"
                                                "服务器停止后将保持停止。确定要关闭吗？"));
    // The Yes drops the start that was to follow, but the stop goes on and the tool closes after
    // it.
    EXPECT_EQ(s.close(), Answer::CloseWhenStopped);
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Stopped; }, 60s));
    // Five times the delay a restart would wait, so a start still pending would have come.
    s.clock.advance(ServerSupervisor::RESTART_DELAY * 5);
    QTest::qWait(50);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
    EXPECT_FALSE(s.lines().contains(QStringLiteral("正在重启服务器...")));
}

TEST(ServerSupervisor, AStartWithAPasswordThatCouldNotBeUnsealedAsksFirst) {
    Supervised s;
    s.install(LINGERS);
    s.dir.write(QStringLiteral("utils/config.json"),
                "{\"admin_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}");
    // The order matters: the old tool goes first, then a new store reads the file just written,
    // and only then is a supervisor opened on that store.
    s.close_tool();
    s.store = std::make_unique<ConfigStore>(s.dir.context.paths.config_file);
    s.reopen();

    s.dir.boxes.answers = {false};
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Question);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("管理员密码无法解密，将以空密码启动服务器。是否继续？"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    // The question comes before anything is logged, so a No leaves no trace of the attempt.
    EXPECT_TRUE(s.lines().isEmpty());

    s.dir.boxes.answers = {true};
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // Once the operator has typed it again there is nothing to ask.
    s.set_field(ConfigKey::AdminPassword, QStringLiteral("retyped"));
    s.dir.boxes.answers = {};
    s.restart();
    // Still the two questions of the earlier starts: a retyped password replaces the unreadable
    // one and the restart asks nothing.
    EXPECT_EQ(s.boxes().size(), 2u);
}

TEST(LaunchOptions, AFieldThatWouldBreakTheCommandStopsTheStartAndTheRestart) {
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    // The options in the launch argument are separated by ?, so this name would break into a name
    // and a further option.
    s.set_field(ConfigKey::SessionName, QStringLiteral("a?b"));
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("无法启动服务器：服务器名称不能包含 ?"));
    // The fields are checked before the command is built and logged, so the refusal shows in the
    // box only.
    EXPECT_TRUE(s.lines().isEmpty());
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    s.set_field(ConfigKey::SessionName, QStringLiteral("方舟 一号"));
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // A restart that could not start again leaves the server running.
    s.set_field(ConfigKey::MaxPlayers, QStringLiteral("0"));
    // The fields are checked before the stop begins: 0 lies outside 1-1000, so the running server
    // is left untouched in its Loading state.
    s.restart();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[1].text, QStringLiteral("无法启动服务器：最大人数必须是 1-1000 之间的整数"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
}
}  // namespace
