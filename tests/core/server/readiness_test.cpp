// A started server loads before players can join: its log's ready line or
// its console's first answer ends the loading; until then it counts as
// running for every request.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "support/qt_print.h"
#include "supervised.h"

namespace {

using namespace std::chrono_literals;
using Behaviour = QMap<QString, QString>;

// Anchored at both ends, so a line that merely contains this text does not match. The escaped
// brackets belong to the line itself; the two groups capture the minutes and seconds of the
// loading.
const QRegularExpression READY_LINE(QStringLiteral("^服务器已就绪，玩家可以加入 \\(加载用时 (\\d+) 分 (\\d+) 秒\\)$"));
const QString READY_TEXT = QStringLiteral("Server has completed startup and is now advertising for join");

// Counts lines, not matches, so a line adds at most one. The tests compare the result with an
// exact number, which also catches a ready line logged twice.
int count_matching(const QStringList& lines, const QRegularExpression& pattern) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return pattern.match(line).hasMatch(); }));
}

QString log_path(Supervised& s) { return s.dir.context.paths.server_log_file; }

// Writes to the server's log in the server's stead. The folder is made first, since QFile creates
// a file but not its folder. Append mode keeps what the log already holds, and the file closes on
// return. A failed ASSERT_TRUE leaves only this function, not the calling test.
void append_to_log(Supervised& s, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(log_path(s)).path());
    QFile file(log_path(s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

TEST(Readiness, TheLogsReadyLineEndsTheLoadingWithTheTimeItTook) {
    // UTF-8 and UTF-16 logs; a server without console, so only the log can tell.
    for (const bool wide : {false, true}) {
        Supervised s;
        s.install_rcon_server({{QStringLiteral("linger_ms"), QStringLiteral("-1")},
                               {QStringLiteral("new_log"), QStringLiteral("1")},
                               {QStringLiteral("log_utf16"), wide ? QStringLiteral("1") : QString()},
                               {QStringLiteral("ready_ms"), QStringLiteral("300")}});
        s.set_field(ConfigKey::AdminPassword, QString());
        s.start();
        EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
        EXPECT_EQ(server_state_text(ServerState::Loading), QStringLiteral("正在加载"));
        ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
        // Read from the test's clock once the process is seen, so it can lie a little after the
        // true start; the comparison below leaves room for that.
        const qint64 started = s.clock.now_ms();
        ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Running; }, 5min)) << wide;
        ASSERT_EQ(count_matching(s.lines(), READY_LINE), 1) << s.lines().join(u'\n').toStdString();
        // The ready line has to be the last one here: with another line after it, both captures
        // would be empty and count as 0.
        const auto match = READY_LINE.match(s.lines().last());
        const qint64 took_s = (s.clock.now_ms() - started) / 1000;
        // "1 分 5 秒" reads as 1 * 60 + 5 = 65. Both sides are whole seconds, so rounding alone can
        // put them one apart.
        EXPECT_NEAR(match.captured(1).toInt() * 60 + match.captured(2).toInt(), took_s, 1);
    }
}

TEST(Readiness, AReadyLineFromBeforeTheStartDoesNotCount) {
    Supervised s;
    // The last run's log, with its ready line, is still there when the next starts.
    append_to_log(s, "Log file open, earlier\n[2026.12.18-01.00.00:000][  0]" + READY_TEXT.toUtf8() + "\r\n");
    s.supervisor->server_log();  // already following
    // A condition that is never true lets the whole two seconds pass, time for the log's follower
    // to take in the old line before the start.
    s.run_until([] { return false; }, 2s);
    s.install_rcon_server({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    s.set_field(ConfigKey::AdminPassword, QString());
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.run_until([] { return false; }, 20s);
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
    // The same line written by this run does.
    append_to_log(s, "[2026.12.18-02.00.00:000][  0]" + READY_TEXT.toUtf8() + "\r\n");
    EXPECT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Running; }, 5s));
}

TEST(Readiness, TheConsolesFirstAnswerEndsTheLoadingWhenTheLogSaysNothing) {
    Supervised s;
    s.install_rcon_server({{QStringLiteral("rcon_delay_ms"), QStringLiteral("1500")}});
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.run_until([] { return false; }, ServerSupervisor::FIRST_READY_PROBE + 1s);
    // The first probe found the port closed.
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
    // Waits in real time, apart from s.clock: 1600 ms is just past the 1500 ms of delay the server
    // was given, so a later probe can get an answer.
    QTest::qWait(1600);
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Running; }, 30s));
    EXPECT_EQ(count_matching(s.lines(), READY_LINE), 1);
}

TEST(Readiness, WhileLoadingAStartIsRefusedAndAStopEndsTheServerWithoutItsConsole) {
    Supervised s;
    // Ten minutes in milliseconds, so the console stays silent while the test runs and the stop
    // has to do without it.
    s.install_rcon_server({{QStringLiteral("rcon_delay_ms"), QStringLiteral("600000")}});
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // One box and still one process: the second start is turned away before it launches anything.
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器已在运行中！"));
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
    EXPECT_EQ(s.close(), CloseAnswer::Stay);  // asked, and the test's boxes say no
    EXPECT_EQ(s.boxes().back().text, QStringLiteral("服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));

    s.operations->stop();
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Stopped; }, 5min));
    // Why the world was not saved is in the log.
    EXPECT_TRUE(std::any_of(s.lines().begin(), s.lines().end(),
                            [](const QString& line) { return line.contains(QStringLiteral("RCON")); }))
        << s.lines().join(u'\n').toStdString();
    EXPECT_EQ(count_matching(s.lines(), READY_LINE), 0);
}

// A restart, like every start, is done once players can join: not as soon as the process runs.
TEST(Readiness, ARestartEndsOnlyOnceTheRestartedServerIsReady) {
    Supervised s;
    start_server(s, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    std::vector<std::pair<QString, ServerState>> ended;
    // Keeps the state at the very moment of the signal. Had the restart ended when the process
    // merely ran, the pair would hold Loading, which a look at the state afterwards could miss.
    QObject::connect(s.supervisor.get(), &ServerSupervisor::operation_ended,
                     [&](const QString& failure) { ended.emplace_back(failure, s.supervisor->state()); });
    s.restart();
    ASSERT_TRUE(s.run_until([&] { return !ended.empty(); }, 5min)) << s.lines().join(u'\n').toStdString();
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 2u);
    EXPECT_EQ(ended, (std::vector<std::pair<QString, ServerState>>{{QString(), ServerState::Running}}));
    EXPECT_EQ(count_matching(s.lines(), READY_LINE), 2);
}

TEST(Readiness, AServerStillLoadingAfterTheWaitGetsOneWarningAndRunsOn) {
    Supervised s;
    s.install_rcon_server({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    s.set_field(ConfigKey::AdminPassword, QString());
    s.set_field(ConfigKey::ReadyWaitMinutes, QStringLiteral("2"));
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    const QString warning = QStringLiteral("服务器启动已超过 2 分钟仍未就绪，请查看服务器日志");
    // First 1:59 of the two minutes, then exactly 2:00: the warning comes when the wait is
    // reached, not a second before, and ten more minutes do not repeat it.
    s.clock.advance(2min - 1s);
    EXPECT_EQ(s.lines().count(warning), 0);
    s.clock.advance(1s);
    EXPECT_EQ(s.lines().count(warning), 1);
    s.clock.advance(10min);
    EXPECT_EQ(s.lines().count(warning), 1);
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
    EXPECT_TRUE(s.supervisor->server_running());
}

TEST(Readiness, AnExitWhileLoadingIsACrashAndAServerFoundRunningIsReadyAtOnce) {
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("200")}, {QStringLiteral("exit_code"), QStringLiteral("5")}});
    s.start();
    s.clock.advance(1min);  // not a quick exit
    ASSERT_TRUE(s.wait_for_line(QStringLiteral("服务器意外退出 (退出代码: 5)")));
    EXPECT_TRUE(s.wait_for_line(QStringLiteral("服务器将在 10 秒后自动重启")));

    Supervised found;
    found.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    found.start();
    ASSERT_TRUE(wait_for_fake_runs(found.exe(), 1));
    EXPECT_EQ(found.supervisor->state(), ServerState::Loading);
    // The same process was Loading a moment ago. Adopted after the reopening it is Running at
    // once, with no ready line or console answer to wait for.
    found.reopen();
    ASSERT_TRUE(found.supervisor->adopt_running_server());
    EXPECT_EQ(found.supervisor->state(), ServerState::Running);
}

}  // namespace
