// steamcmd's update as the operator lives it, with the fake steamcmd: its
// progress on the bar, its endings in words, the run after its self-update,
// the retries after a broken connection, the room looked at before anything
// is stopped, and an install that steamcmd left unfinished.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/server/server_update.h"
#include "core/server/steps/steamcmd_step.h"
#include "supervised.h"
#include "support/qt_print.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

const QString START = QStringLiteral("开始下载/更新服务器...");
const QString DONE = QStringLiteral("服务器下载/更新完成");
const QString SELF_UPDATED = QStringLiteral("steamcmd 已自我更新，正在重新运行");
// Given to the fake steamcmd as the manifest it leaves. A run that exits with 0 and this manifest
// ends in DONE, while "1026,100,40" below makes a run that is otherwise the same end as an
// unfinished install.
const QString COMPLETE = QStringLiteral("4,0,0");

// Retries are counted from 1 and the first run is not one of them, so retry_line(1) announces the
// second run of steamcmd.
QString retry_line(int k) { return QStringLiteral("正在重试 steamcmd（第 %1 次）").arg(k); }

// Adds to Supervised what the update tests share: a server program already in place, a short poll
// interval, and a record of the progress signals in the order they came. Each test installs its
// own fake steamcmd before it calls update().
struct Updates : Supervised {
    Updates() {
        // Must stay below the 25 ms between the fake's progress lines in the first test, or the
        // bar could skip too many of them.
        dir.context.steamcmd_poll_interval = 20ms;
        QObject::connect(supervisor.get(), &ServerSupervisor::progress,
                         [this](const QString& text, int percent) { shown.push_back({text, percent}); });
        // The server program is in place, as an earlier install left it.
        install({});
    }
    // The base part, and with it the path table, still exists while this body runs, so the path
    // can be read here.
    ~Updates() { remove_fake_program(steamcmd_exe()); }

    const QString& steamcmd_exe() const { return dir.context.paths.steamcmd_exe; }
    void install_steamcmd(QMap<QString, QString> behaviour) { install_fake_program(steamcmd_exe(), behaviour); }
    std::size_t steamcmd_runs() const { return fake_program_runs(steamcmd_exe()).size(); }
    // Needs both an outcome line and a supervisor at rest, because the line alone does not show
    // that the operation is over. It looks through the whole log, so it suits only the first
    // update of a fixture: after a second one, the first outcome would satisfy it at once.
    bool wait_for_outcome() {
        return run_until([&] {
            return std::any_of(lines().begin(), lines().end(), [](const QString& line) {
                return line == DONE || line.startsWith(QStringLiteral("服务器下载/更新失败："));
            }) && supervisor->at_rest();
        }, 5min);
    }

    struct Shown {
        QString text;
        int percent;
    };
    // An entry with an empty text is the signal that hides the bar.
    std::vector<Shown> shown;
};

TEST(SteamcmdUpdate, ProgressLinesReachTheBarRisingAndTheBarHidesAtTheEnd) {
    Updates u;
    // 40 lines at 25 ms apart make a run of about one second.
    u.install_steamcmd({{QStringLiteral("progress_lines"), QStringLiteral("40")},
                        {QStringLiteral("progress_interval_ms"), QStringLiteral("25")},
                        {QStringLiteral("manifest"), COMPLETE}});
    u.update();
    ASSERT_TRUE(u.wait_for_outcome());
    EXPECT_TRUE(u.lines().contains(DONE)) << u.lines().join(u'\n').toStdString();

    int downloads = 0;
    // Starts below zero so that a first line of 0% passes the comparison.
    int last = -1;
    for (const auto& shown : u.shown) {
        if (!shown.text.startsWith(QStringLiteral("正在下载服务器文件 "))) continue;
        ++downloads;
        // The text and the number travel in one signal, and both must tell the same percentage.
        EXPECT_EQ(shown.text, QStringLiteral("正在下载服务器文件 %1%").arg(shown.percent));
        // Equal neighbours are allowed here: the share may stand still between two signals, but it
        // may not fall.
        EXPECT_GE(shown.percent, last);
        EXPECT_LE(shown.percent, 100);
        last = shown.percent;
    }
    // A line every 25 ms, read every 20 ms: the bar moves many times on the way.
    EXPECT_GE(downloads, 3);
    EXPECT_EQ(last, 100);
    ASSERT_FALSE(u.shown.empty());
    EXPECT_TRUE(u.shown.back().text.isEmpty());
}

TEST(SteamcmdUpdate, WithoutProgressLinesTheManifestGivesTheShare) {
    Updates u;
    // With progress_to set to the manifest, the share has to come from the byte counts there. 40
    // steps at 100 ms apart stretch the run to about four seconds, so that the manifest can be
    // seen while it changes.
    u.install_steamcmd({{QStringLiteral("progress_lines"), QStringLiteral("40")},
                        {QStringLiteral("progress_interval_ms"), QStringLiteral("100")},
                        {QStringLiteral("progress_to"), QStringLiteral("manifest")},
                        {QStringLiteral("manifest"), COMPLETE}});
    u.update();
    ASSERT_TRUE(u.wait_for_outcome());
    EXPECT_TRUE(u.lines().contains(DONE));
    int last = -1;
    for (const auto& shown : u.shown) {
        if (!shown.text.startsWith(QStringLiteral("正在下载服务器文件 "))) continue;
        // Stricter than the test above: a share read from the manifest must be reported once, not
        // again at each poll that finds it unchanged.
        EXPECT_GT(shown.percent, last);
        last = shown.percent;
    }
    EXPECT_GT(last, 0) << "the manifest's bytes never reached the bar";
}

// One more run is granted after a self-update, whether exit code 7 or the console log gives it
// away. The second run's result is then final, even when it is 7 again.
TEST(SteamcmdUpdate, AfterItsSelfUpdateSteamcmdRunsOnceMore) {
    struct Case {
        const char* name;
        QMap<QString, QString> steamcmd;
        std::size_t runs;
        QString outcome;
    };
    // exit_codes lists one code per run, so "7,0" exits with 7 first and with 0 on the second run.
    // In the second case both codes are 0, and only the self-update line with no progress beside
    // it shows that the first run updated nothing but steamcmd.
    const Case cases[] = {
        {"code 7, then the update", {{QStringLiteral("exit_codes"), QStringLiteral("7,0")}}, 2, DONE},
        {"lines of a self-update and nothing else, then the update",
         {{QStringLiteral("exit_codes"), QStringLiteral("0,0")},
          {QStringLiteral("console_log"), QStringLiteral("[----] Update complete, launching Steamcmd...\\n")},
          {QStringLiteral("progress_lines"), QStringLiteral("0")}},
         2, DONE},
        {"code 7 twice: only once more", {{QStringLiteral("exit_codes"), QStringLiteral("7,7")}}, 2,
         QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updates u;
        QMap<QString, QString> steamcmd = c.steamcmd;
        // The last run of the good cases has to leave a complete install, since exit code 0 with
        // an unfinished manifest would count as a failure.
        steamcmd.insert(QStringLiteral("manifest"), COMPLETE);
        u.install_steamcmd(steamcmd);
        u.update();
        ASSERT_TRUE(u.wait_for_outcome());
        EXPECT_EQ(u.steamcmd_runs(), c.runs);
        EXPECT_EQ(u.lines().count(SELF_UPDATED), 1);
        // Each run logs its own start line, the repeated one too, while the self-update is
        // mentioned once.
        EXPECT_EQ(u.lines().count(START), 2);
        EXPECT_EQ(u.lines().last(), c.outcome);
    }
}

// Each ending in words, in the log and in the operator's box; only failures
// of the connection are tried again, three times.
TEST(SteamcmdUpdate, EndingsAreToldInWordsAndOnlyConnectionFailuresAreRetried) {
    struct Case {
        const char* name;
        QString exit_code;
        QString console_log;
        QString sentence;
        // Retries after the first run, so 3 here means four runs of steamcmd.
        int retries;
    };
    // The state in the console log decides before the exit code does: 0x202, 0x212 and 0x602 all
    // come with code 8. 0x602 contains every bit of 0x202, so a plain test for those bits would
    // take a broken connection for a full disk and never retry it. Code 8 with an empty log gets
    // the same sentence as a logged "No subscription".
    const Case cases[] = {
        {"disk full", QStringLiteral("8"), QStringLiteral("Error! App '2430930' state is 0x202 after update job.\\n"),
         QStringLiteral("磁盘空间不足"), 0},
        {"disk full, 0x212", QStringLiteral("8"),
         QStringLiteral("Error! App '2430930' state is 0x212 after update job.\\r\\n"), QStringLiteral("磁盘空间不足"),
         0},
        {"login failure", QStringLiteral("5"), QStringLiteral("FAILED (Invalid Login Auth Code)\\n"),
         QStringLiteral("steamcmd 登录失败"), 0},
        {"broken off", QStringLiteral("8"), QStringLiteral("Error! App '2430930' state is 0x602 after update job."),
         QStringLiteral("更新未完成，请检查网络连接"), 3},
        {"no subscription", QStringLiteral("8"),
         QStringLiteral("ERROR! Failed to install app '2430930' (No subscription)\\n"),
         QStringLiteral("steamcmd 安装失败（No subscription），请重试"), 3},
        {"code 8 and nothing else", QStringLiteral("8"), QString(),
         QStringLiteral("steamcmd 安装失败（No subscription），请重试"), 3},
        {"timed out", QStringLiteral("1"), QStringLiteral("Timed out waiting for app info\\n"),
         QStringLiteral("steamcmd 退出代码 1"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updates u;
        // exit_code, unlike exit_codes, holds for every run, so the retries fail just as the first
        // run did.
        QMap<QString, QString> steamcmd{{QStringLiteral("exit_code"), c.exit_code}};
        if (!c.console_log.isEmpty()) steamcmd.insert(QStringLiteral("console_log"), c.console_log);
        u.install_steamcmd(steamcmd);
        u.update();
        ASSERT_TRUE(u.wait_for_outcome());
        EXPECT_EQ(u.steamcmd_runs(), static_cast<std::size_t>(1 + c.retries));
        QStringList retries;
        for (int k = 1; k <= c.retries; ++k) retries << retry_line(k);
        QStringList seen;
        // Compares the retry lines as a whole, which checks their number and their order. With no
        // retries expected, both lists are empty.
        for (const QString& line : u.lines())
            if (line.startsWith(QStringLiteral("正在重试"))) seen << line;
        EXPECT_EQ(seen, retries);
        EXPECT_EQ(u.lines().last(), QStringLiteral("服务器下载/更新失败：") + c.sentence);
        // One box for the whole update: the failed runs in between are told in the log only.
        ASSERT_EQ(u.boxes().size(), 1u);
        EXPECT_EQ(u.boxes()[0].kind, Kind::Error);
        // For a bare exit code the box says more than the log and sends the operator to the
        // steamcmd window. The other endings use the same sentence in both places.
        const QString box = c.exit_code == QStringLiteral("1")
                                ? QStringLiteral("服务器下载/更新未完成！\nsteamcmd 退出代码 1，请查看 steamcmd 窗口中的信息后重试。")
                                : QStringLiteral("服务器下载/更新未完成！\n") + c.sentence;
        EXPECT_EQ(u.boxes()[0].text, box);
        EXPECT_EQ(u.supervisor->state(), ServerState::Stopped);
    }
}

// A retry keeps steamcmd's turn and the update under way: nothing else gets
// at steamcmd between the runs.
TEST(SteamcmdUpdate, ARetryKeepsTheTurnAndTheUpdateUnderWay) {
    Updates u;
    // Two failures of the connection, then success: three runs, two retry lines, and a third retry
    // that is allowed but not needed.
    u.install_steamcmd({{QStringLiteral("exit_codes"), QStringLiteral("8,8,0")},
                        {QStringLiteral("console_log"), QStringLiteral("Error! App '2430930' state is 0x402 after update job.\\n")},
                        {QStringLiteral("manifest"), COMPLETE}});
    u.update();
    // From this line on, the first run has failed and the update is still open, which is the
    // moment when another request might slip in.
    ASSERT_TRUE(u.run_until([&] { return u.lines().contains(retry_line(1)); }, 1min));
    EXPECT_EQ(u.supervisor->state(), ServerState::Updating);
    std::optional<UpdateCheckResult> check;
    u.operations->check_for_update(u.supervisor.get(), [&](const UpdateCheckResult& result) { check = result; });
    // Checked without waiting: the refusal has to reach the callback before check_for_update
    // returns.
    ASSERT_TRUE(check);
    EXPECT_EQ(check->error, QStringLiteral("服务器正在更新"));
    // A start is refused as well, with a warning box, and must not disturb the retries that
    // follow.
    u.start();
    ASSERT_EQ(u.boxes().size(), 1u);
    EXPECT_EQ(u.boxes()[0].kind, Kind::Warning);

    ASSERT_TRUE(u.wait_for_outcome());
    EXPECT_EQ(u.steamcmd_runs(), 3u);
    EXPECT_TRUE(u.lines().contains(retry_line(2)));
    EXPECT_FALSE(u.lines().contains(retry_line(3)));
    EXPECT_EQ(u.lines().last(), DONE);
    EXPECT_EQ(u.boxes().back().text, QStringLiteral("服务器下载/更新完成！"));
}

// Without room on the drive nothing begins: a running server runs on.
TEST(SteamcmdUpdate, WithoutRoomOnTheDriveNothingIsStoppedOrStarted) {
    constexpr qint64 GIB = 1024LL * 1024 * 1024;
    const QString refusal = QStringLiteral("磁盘空间不足：需要 20.0 GB，可用 3.4 GB");
    Updates u;
    u.install_steamcmd({{QStringLiteral("manifest"), COMPLETE}});
    // Answers 3.4 GB for whatever path is asked, below the 20.0 GB that the update wants.
    u.dir.context.free_space = [](const QString&) -> std::optional<qint64> {
        return static_cast<qint64>(3.4 * GIB);
    };
    start_server(u, {});
    // Counted before the update, so that a stop followed by a new start would show as one run
    // more.
    const auto runs_before = fake_program_runs(u.exe()).size();
    // Says yes to the question about the running server. The refusal must then come from the lack
    // of room and not from the operator's answer.
    u.dir.boxes.answers = {true};
    u.update();
    ASSERT_TRUE(u.run_until([&] { return u.lines().contains(refusal); }, 1min));
    // The refusal may be logged a moment before the operation is cleared, so the state is read
    // only after both.
    ASSERT_TRUE(u.run_until([&] { return !u.supervisor->operation(); }, 1min));
    EXPECT_EQ(u.supervisor->state(), ServerState::Running);
    EXPECT_TRUE(u.supervisor->server_running());
    EXPECT_EQ(fake_program_runs(u.exe()).size(), runs_before);
    // No command reached the server, so it was not even asked to save.
    EXPECT_TRUE(fake_server_commands(u.exe()).isEmpty());
    EXPECT_EQ(u.steamcmd_runs(), 0u);
    ASSERT_EQ(u.boxes().size(), 2u);  // the question, then the refusal
    EXPECT_EQ(u.boxes()[1].kind, Kind::Error);
    EXPECT_EQ(u.boxes()[1].text, refusal);

    // The schedule's restart with its update: the server runs on, nobody is asked.
    u.operations->restart_for_maintenance(true);
    // The first refusal is still in the log, so the second shows only as a count of 2.
    ASSERT_TRUE(u.run_until([&] { return u.lines().count(refusal) == 2 && !u.supervisor->operation(); }, 1min));
    EXPECT_EQ(u.supervisor->state(), ServerState::Running);
    EXPECT_TRUE(fake_server_commands(u.exe()).isEmpty());
    // Still the two boxes from before: the scheduled update leaves its refusal in the log alone.
    EXPECT_EQ(u.boxes().size(), 2u);
    EXPECT_EQ(u.steamcmd_runs(), 0u);
}

TEST(SteamcmdUpdate, AnUnfinishedInstallFailsTheUpdateAndRefusesTheStart) {
    Updates u;
    // No exit code is set, just as in the runs that end in DONE, so it is the manifest alone that
    // fails this update.
    u.install_steamcmd({{QStringLiteral("manifest"), QStringLiteral("1026,100,40")}});
    u.update();
    ASSERT_TRUE(u.wait_for_outcome());
    const QString sentence = QStringLiteral("服务器文件未完整安装，请重新运行下载/更新");
    EXPECT_EQ(u.lines().last(), QStringLiteral("服务器下载/更新失败：") + sentence);
    ASSERT_EQ(u.boxes().size(), 1u);
    EXPECT_EQ(u.boxes()[0].text, QStringLiteral("服务器下载/更新未完成！\n") + sentence);

    // The start reads the state of the install too, so a failed update cannot be followed by
    // launching half of a server. The refusal is there as soon as start() returns.
    u.start();
    ASSERT_EQ(u.boxes().size(), 2u);
    EXPECT_EQ(u.boxes()[1].kind, Kind::Error);
    EXPECT_EQ(u.boxes()[1].text, QStringLiteral("无法启动服务器：") + sentence);
    EXPECT_TRUE(fake_program_runs(u.exe()).empty());

    // A new run that completes the install lets it start.
    u.install_steamcmd({{QStringLiteral("manifest"), COMPLETE}});
    u.update();
    // wait_for_outcome() would return at once on the failure line of the first update, so this
    // waits for DONE as the last line.
    ASSERT_TRUE(u.run_until([&] { return u.lines().last() == DONE && u.supervisor->at_rest(); }, 5min));
    u.start();
    ASSERT_TRUE(wait_for_fake_runs(u.exe(), 1));
}

// A steamcmd that an earlier tool left running tells its parent, not us, its
// exit code: what it wrote to its console log and left in the manifest tells
// how it went, as for a run of ours.
TEST(SteamcmdUpdate, ASteamcmdFoundRunningIsJudgedByWhatItLeft) {
    struct Case {
        const char* name;
        QByteArray console_log;
        QByteArray manifest_flags;
        QString outcome;
        bool updated;
    };
    // The first and third cases have the same manifest flags, so only the console log tells them
    // apart. In the second the log is empty, and the flags alone make it a failure.
    const Case cases[] = {
        {"installed and current", "Success! App '2430930' fully installed.\n", "4", DONE, true},
        {"the manifest says unfinished", "", "1026",
         QStringLiteral("服务器下载/更新失败：服务器文件未完整安装，请重新运行下载/更新"), false},
        {"the drive ran full", "Error! App '2430930' state is 0x202 after update job.\n", "4",
         QStringLiteral("服务器下载/更新失败：磁盘空间不足"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updates u;
        std::vector<bool> finished;
        QObject::connect(u.operations.get(), &ServerOperations::update_finished,
                         [&](bool updated) { finished.push_back(updated); });
        // Keeps the fake running until the test kills it below.
        u.install_steamcmd({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
        // Started by the test itself and not through an update, so the supervisor knows nothing of
        // this process until it adopts it.
        auto left =
            platform::ChildProcess::start(QDir::toNativeSeparators(u.steamcmd_exe()).toStdString(), {}, {});
        ASSERT_TRUE(left.process);
        // The fake has to be up before it is adopted, or there would be no running update to find.
        ASSERT_TRUE(wait_for_fake_runs(u.steamcmd_exe(), 1));
        ASSERT_TRUE(u.operations->adopt_running_update());

        // What steamcmd writes as it ends, after the tool began to watch it.
        const PathTable& paths = u.dir.context.paths;
        QDir().mkpath(QFileInfo(steamcmd_log_file(paths)).path());
        QFile log(steamcmd_log_file(paths));
        // Appends, as steamcmd does, so that the new text comes after whatever the log held when
        // the watch began.
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write(c.console_log);
        log.close();
        QDir().mkpath(QFileInfo(paths.server_manifest_file).path());
        QFile manifest(paths.server_manifest_file);
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        // Both byte counts are 100 in each case, so nothing but the flags can mark the install as
        // unfinished.
        manifest.write("\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n\t\"StateFlags\"\t\t\"" +
                       c.manifest_flags +
                       "\"\n\t\"BytesToDownload\"\t\t\"100\"\n\t\"BytesDownloaded\"\t\t\"100\"\n}\n");
        manifest.close();
        // The log and the manifest must be complete before this, since the end of the process is
        // what sets off the judgement.
        left.process->kill();
        left.process->wait_for(10s);

        ASSERT_TRUE(u.wait_for_outcome());
        EXPECT_EQ(u.lines().last(), c.outcome);
        EXPECT_EQ(finished, std::vector<bool>{c.updated});
        // The run started above is the only one: an adopted steamcmd that failed is not run again,
        // and no box is shown for it.
        EXPECT_EQ(u.steamcmd_runs(), 1u);
        EXPECT_TRUE(u.boxes().empty());
        EXPECT_EQ(u.supervisor->state(), ServerState::Stopped);
    }
}

}  // namespace
