// The step that downloads steamcmd before an update, against a local HTTP
// server: what it logs, shows on the bar and tells in a box, and the update
// around it when the download fails.
#include "core/server/steps/fetch_steamcmd_step.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/monitor/format_size.h"
#include "supervised.h"
#include "support/local_http_server.h"
#include "support/qt_print.h"
#include "support/zip_of.h"

namespace {

using Answer = LocalHttpServer::Answer;
using Kind = RecordingMessageBoxes::Kind;

const QByteArray STEAMCMD_BYTES = "MZ a small stand-in for steamcmd";

// Runs one step on its own and records what it emits. The step is the last member, so it is
// destroyed first, while the clock, the log and the containers its slots write to still exist. The
// slots capture this, so a FetchRun has to stay where it was built.
struct FetchRun {
    ManualClock clock;
    Log log;
    QStringList lines;
    std::vector<std::pair<QString, int>> bars;
    std::vector<Notice> notices;
    // Empty until the step ends; after that the failure text, where an empty string means success.
    std::optional<QString> outcome;
    // Held by pointer so that a test can destroy the step in the middle of a download and still
    // read what was recorded.
    std::unique_ptr<FetchSteamcmdStep> step;

    FetchRun(const PathTable& paths, const QString& url) {
        log.attach([this](const QString& line) { lines << line; });
        step = std::make_unique<FetchSteamcmdStep>(
            clock, log, FetchSteamcmdStep::Source{url, paths.steamcmd_path, paths.steamcmd_exe, {}});
        QObject::connect(step.get(), &Step::progress,
                         [this](const QString& text, int percent) { bars.emplace_back(text, percent); });
        QObject::connect(step.get(), &Step::notice, [this](const Notice& notice) { notices.push_back(notice); });
        QObject::connect(step.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        // Started only after every connection is made: when steamcmd is already there the step
        // ends inside start(), and a later connection would miss the end and leave outcome empty.
        step->start();
    }
    // Runs the event loop until the step has ended and returns false after 30 seconds. Callers
    // assert on it before they dereference outcome.
    bool wait() {
        return QTest::qWaitFor([&] { return outcome.has_value(); }, 30000);
    }
};

class FetchSteamcmd : public ::testing::Test {
protected:
    const PathTable& paths() const { return dir_.context.paths; }
    TempAppDir dir_;
    LocalHttpServer http_;
};

TEST_F(FetchSteamcmd, ADownloadIsLoggedAndShownOnTheBarUntilItEnds) {
    const QByteArray zip = zip_of({{"steamcmd.exe", STEAMCMD_BYTES}});
    http_.serve("/steamcmd.zip", {200, zip});
    FetchRun run(paths(), http_.url("/steamcmd.zip"));
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(*run.outcome, QString());
    EXPECT_EQ(run.lines, (QStringList{QStringLiteral("正在下载 steamcmd：") + http_.url("/steamcmd.zip"),
                                      QStringLiteral("正在解压 steamcmd"), QStringLiteral("steamcmd 下载完成")}));
    EXPECT_TRUE(run.notices.empty());
    // The checks below take the first entry and the last three. With four entries those are 0, 1,
    // 2 and 3; with fewer than three, the unsigned size() - 3 would wrap round.
    ASSERT_GE(run.bars.size(), 4u);
    EXPECT_EQ(run.bars.front(), std::make_pair(QStringLiteral("正在下载 steamcmd"), -1));
    // Counted from the end, because how many percentages come before 100 depends on the pieces the
    // data arrives in.
    EXPECT_EQ(run.bars[run.bars.size() - 3], std::make_pair(QStringLiteral("正在下载 steamcmd 100%"), 100));
    EXPECT_EQ(run.bars[run.bars.size() - 2], std::make_pair(QStringLiteral("正在解压 steamcmd"), -1));
    // An empty text with -1 is how the step takes the bar away.
    EXPECT_EQ(run.bars.back(), std::make_pair(QString(), -1));
    EXPECT_EQ(dir_.read(QStringLiteral("steamcmd/steamcmd.exe")), STEAMCMD_BYTES);
}

TEST_F(FetchSteamcmd, WithoutASizeTheBarIsBusyAndShowsTheBytes) {
    const QByteArray zip = zip_of({{"steamcmd.exe", STEAMCMD_BYTES}});
    // Without a length in the answer there is no total to take a percentage of, so the bar text
    // can only give the bytes received.
    http_.serve("/steamcmd.zip", {200, zip, {}, Answer::Ending::NoLength});
    FetchRun run(paths(), http_.url("/steamcmd.zip"));
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(*run.outcome, QString());
    // Holds for the unpacking and the final clearing too, which also report -1.
    for (const auto& [text, percent] : run.bars) EXPECT_EQ(percent, -1) << text.toStdString();
    // Searched for instead of indexed, since a varying number of smaller byte counts may come
    // before the full size.
    EXPECT_NE(std::find(run.bars.begin(), run.bars.end(),
                        std::make_pair(QStringLiteral("正在下载 steamcmd ") + format_size(zip.size()), -1)),
              run.bars.end());
}

TEST_F(FetchSteamcmd, AFailureIsLoggedAndToldAndTheBarGoes) {
    // Nothing is served under this path, so the server answers 404.
    FetchRun run(paths(), http_.url("/gone.zip"));
    ASSERT_TRUE(run.wait());
    const QString line = QStringLiteral("下载 steamcmd 失败：服务器返回 HTTP 404");
    // The outcome is the bare reason; the log line and the box put the same prefix before it.
    EXPECT_EQ(*run.outcome, QStringLiteral("服务器返回 HTTP 404"));
    EXPECT_EQ(run.lines.back(), line);
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_EQ(run.notices[0], Notice::error(line));
    EXPECT_EQ(run.bars.back(), std::make_pair(QString(), -1));
    EXPECT_FALSE(QFileInfo::exists(paths().steamcmd_exe));
}

// The steamcmd folder holds the first server's install and its world: a zip
// that brings anything for them is refused whole, and a clean one still goes in.
TEST_F(FetchSteamcmd, AZipWithFilesForTheServersInstallChangesNothing) {
    const QString world = QDir(paths().saved_arks_dir).filePath(QStringLiteral("TheIsland_WP/TheIsland_WP.ark"));
    // The world's path as a zip entry would have to spell it to land on that file when unpacked
    // into the steamcmd folder.
    const QString entry = QDir(paths().steamcmd_path).relativeFilePath(world);
    // Guards the test's own premise: if the saves lay outside the steamcmd folder, the entry would
    // begin with ../ and the test would no longer be about the server's install.
    ASSERT_TRUE(entry.startsWith(QStringLiteral("steamapps/common/"))) << entry.toStdString();
    const QString world_in_app_dir = QDir(paths().app_dir).relativeFilePath(world);
    dir_.write(world_in_app_dir, "the world as it was");
    // The good steamcmd.exe is listed before the bad entry, so a step that unpacked entries as it
    // met them would leave the exe behind and fail the check for it below.
    http_.serve("/steamcmd.zip",
                {200, zip_of({{"steamcmd.exe", STEAMCMD_BYTES}, {entry.toUtf8(), "a world from the zip"}})});

    FetchRun refused(paths(), http_.url("/steamcmd.zip"));
    ASSERT_TRUE(refused.wait());
    const QString why = QStringLiteral("steamcmd 压缩包含有不属于 steamcmd 的文件：") + entry;
    EXPECT_EQ(*refused.outcome, why);
    EXPECT_EQ(refused.lines.back(), QStringLiteral("下载 steamcmd 失败：") + why);
    ASSERT_EQ(refused.notices.size(), 1u);
    EXPECT_EQ(refused.notices[0], Notice::error(QStringLiteral("下载 steamcmd 失败：") + why));
    EXPECT_EQ(dir_.read(world_in_app_dir), "the world as it was");
    EXPECT_FALSE(QFileInfo::exists(paths().steamcmd_exe));

    // The second try uses the same folder, which shows that the refusal left nothing in the way
    // and that a successful unpacking spares the world beside it.
    http_.serve("/clean.zip", {200, zip_of({{"steamcmd.exe", STEAMCMD_BYTES}})});
    FetchRun clean(paths(), http_.url("/clean.zip"));
    ASSERT_TRUE(clean.wait());
    EXPECT_EQ(*clean.outcome, QString());
    EXPECT_EQ(dir_.read(QStringLiteral("steamcmd/steamcmd.exe")), STEAMCMD_BYTES);
    EXPECT_EQ(dir_.read(world_in_app_dir), "the world as it was");
}

// Another server of the folder fetched it while this one waited for its turn.
TEST_F(FetchSteamcmd, ASteamcmdAlreadyThereIsUsedAsItIs) {
    dir_.write(QStringLiteral("steamcmd/steamcmd.exe"), "already here");
    // Served all the same, so that a needless download would succeed and show in the request count
    // and in the exe's bytes.
    http_.serve("/steamcmd.zip", {200, zip_of({{"steamcmd.exe", STEAMCMD_BYTES}})});
    FetchRun run(paths(), http_.url("/steamcmd.zip"));
    // No wait here: the step must have ended within start().
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(*run.outcome, QString());
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_EQ(http_.requests("/steamcmd.zip"), 0);
    EXPECT_EQ(dir_.read(QStringLiteral("steamcmd/steamcmd.exe")), "already here");
}

// The update called off or the tool closed during a stalled download.
TEST_F(FetchSteamcmd, DestroyedDuringAStalledDownloadItLeavesNothing) {
    // Gives the folder content that must survive; the listing at the end expects this and nothing
    // else.
    dir_.write(QStringLiteral("steamcmd/steamapps/appmanifest_2430930.acf"), "installed");
    http_.serve("/stalled.zip", {200, "PK", {}, Answer::Ending::Stall, 1000});
    FetchRun run(paths(), http_.url("/stalled.zip"));
    // Destroying the step before its request arrived would not test a running download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return http_.requests("/stalled.zip") == 1; }, 10000));
    // Time for the first bytes of the answer to reach the step.
    QTest::qWait(200);
    run.step.reset();
    // Lets the event loop run on, so that anything still pending after the destruction would show
    // as an outcome or a file.
    QTest::qWait(50);
    EXPECT_FALSE(run.outcome);
    // Hidden entries are listed too, so a partial download under a hidden name would also fail
    // this.
    EXPECT_EQ(QDir(paths().steamcmd_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("steamapps")});
}

// The operator agreed to both questions; the download fails before the server
// was touched: it runs on, and whoever waits for the update hears it failed.
TEST(FetchSteamcmdUpdate, AFailedDownloadLeavesARunningServerRunning) {
    Supervised s;
    LocalHttpServer http;
    s.set_field(ConfigKey::SteamcmdDownloadUrl, http.url("/gone.zip"));
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // A list and not a flag, so that a second signal would be noticed.
    std::vector<bool> finished;
    QObject::connect(s.operations.get(), &ServerOperations::update_finished,
                     [&](bool updated) { finished.push_back(updated); });

    // Answers for the two questions in the order they are asked: download, then stop the server.
    // Both have been asked by the time update() returns.
    s.dir.boxes.answers = {true, true};
    s.update();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Question);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("未找到 steamcmd。是否自动下载？"));
    EXPECT_EQ(s.boxes()[1].text, QStringLiteral("服务器正在运行。是否先停止服务器再更新？"));
    EXPECT_EQ(s.supervisor->state(), ServerState::Updating);
    // The yes to stopping is not acted on yet: the download comes first, so a failure costs no
    // downtime.
    EXPECT_TRUE(s.supervisor->server_running());

    ASSERT_TRUE(s.run_until([&] { return !s.supervisor->operation(); }));
    // Loading and not Stopped, since the server never went down.
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
    // Only the last two lines, as the start has logged before them. Their being adjacent shows
    // that no stop was begun in between.
    EXPECT_EQ(s.lines().mid(s.lines().size() - 2),
              (QStringList{QStringLiteral("正在下载 steamcmd：") + http.url("/gone.zip"),
                           QStringLiteral("下载 steamcmd 失败：服务器返回 HTTP 404")}));
    ASSERT_EQ(s.boxes().size(), 3u);
    EXPECT_EQ(s.boxes()[2].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[2].text, QStringLiteral("下载 steamcmd 失败：服务器返回 HTTP 404"));
    EXPECT_EQ(finished, std::vector<bool>{false});
    // Still the one run from the start above: the server was not ended and started again.
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

// 否: nothing at all; and nobody is there to ask for the schedule's update.
TEST(FetchSteamcmdUpdate, NoDownloadWithoutAYesAndNoneUnattended) {
    Supervised s;
    LocalHttpServer http;
    s.set_field(ConfigKey::SteamcmdDownloadUrl, http.url("/steamcmd.zip"));
    s.dir.boxes.answers = {false};
    s.update();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].title, QStringLiteral("下载 steamcmd"));
    EXPECT_TRUE(s.lines().isEmpty());
    EXPECT_FALSE(s.supervisor->operation());

    // With nobody to ask, the missing steamcmd is a logged failure; the box count below stays at
    // the one from the first update.
    s.operations->update_unattended();
    ASSERT_TRUE(s.run_until([&] { return !s.supervisor->operation(); }));
    EXPECT_EQ(s.lines().last(), QStringLiteral("下载/更新失败：未找到 steamcmd.exe"));
    // Covers both updates, the declined one and the unattended one.
    EXPECT_EQ(http.requests("/steamcmd.zip"), 0);
    EXPECT_EQ(s.boxes().size(), 1u);
}

}  // namespace
