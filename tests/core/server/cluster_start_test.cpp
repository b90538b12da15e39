// Starts of a server in a cluster: the cluster folder is checked off the UI
// thread before every start, whichever way the start comes.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/system_kind.h"
#include "supervised.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

const QString CHECKING = QStringLiteral("正在检查集群文件夹：");

struct ClusterStart : Supervised {
    ClusterStart() {
        set_field(ConfigKey::ClusterId, QStringLiteral("Island-Cluster_1"));
        set_field(ConfigKey::ClusterDir, folder);
    }
    // Below the temporary folder, whose name holds a space and Chinese characters.
    const QString folder = QDir::toNativeSeparators(dir.path(QStringLiteral("共享 集群/cluster")));
};

TEST(ClusterStart, TheFolderIsCheckedOffTheUiThreadThenTheServerGetsTheClusterOptions) {
    ClusterStart s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    s.start();
    // Under way: nothing started yet, and a second press is refused as during any start.
    EXPECT_EQ(s.supervisor->state(), ServerState::Starting);
    EXPECT_EQ(s.lines(), QStringList{CHECKING + s.folder});
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Warning);
    EXPECT_EQ(s.boxes()[0].text, QStringLiteral("服务器正在启动，请稍候再启动。"));

    ASSERT_TRUE(s.wait_for_state(ServerState::Loading));
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    EXPECT_TRUE(QFileInfo(s.folder).isDir());
    const QString quoted = QStringLiteral("-ClusterDirOverride=\"%1\"").arg(s.folder);
    // Then the start's lines as without a cluster.
    ASSERT_EQ(s.lines().size(), 4);
    EXPECT_TRUE(s.lines()[1].startsWith(QStringLiteral("未设置管理员密码")));
    EXPECT_TRUE(s.lines()[2].startsWith(QStringLiteral("启动命令：")));
    EXPECT_TRUE(s.lines()[2].endsWith(
        QStringLiteral(" -WinLiveMaxPlayers=70 -clusterid=Island-Cluster_1 ") + quoted +
        QStringLiteral(" -NoTransferFromFiltering")))
        << s.lines()[2].toStdString();
    EXPECT_EQ(s.lines()[3], s.started_line());

    // Windows' C runtime reads the quoted folder, spaces and all, as one
    // argument; POSIX has no command line to read and passes the text as it is.
    const auto runs = fake_program_runs(s.exe());
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].args.size(), 5);
    EXPECT_EQ(runs[0].args.mid(2),
              (QStringList{QStringLiteral("-clusterid=Island-Cluster_1"),
                           on_windows() ? QStringLiteral("-ClusterDirOverride=") + s.folder : quoted,
                           QStringLiteral("-NoTransferFromFiltering")}));
}

TEST(ClusterStart, AFolderThatCannotBeWrittenStopsTheStartAndTheCrashRestart) {
    ClusterStart s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("500")}, {QStringLiteral("exit_code"), QStringLiteral("3")}});
    const QString refusal = QStringLiteral("无法启动服务器：集群文件夹不可写：%1：同名的文件已存在，不是文件夹").arg(s.folder);
    s.dir.write(QStringLiteral("共享 集群/cluster"), "not a folder");
    s.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.boxes().empty(); }, 20000));
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(s.boxes()[0].text, refusal);
    EXPECT_EQ(s.lines(), (QStringList{CHECKING + s.folder, refusal}));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    // Writable now: the server starts, then crashes after the share went away.
    QFile::remove(s.folder);
    s.start();
    ASSERT_TRUE(s.wait_for_state(ServerState::Loading));
    QDir(s.folder).removeRecursively();
    s.dir.write(QStringLiteral("共享 集群/cluster"), "not a folder");
    ASSERT_TRUE(s.wait_for_line(QStringLiteral("服务器将在 10 秒后自动重启")));
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.boxes().size() == 2; }, 20000));
    EXPECT_EQ(s.boxes()[1].text, refusal);
    EXPECT_EQ(s.lines().last(), refusal);
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

TEST(ClusterStart, AStopWhileTheFolderIsCheckedCallsTheStartOff) {
    ClusterStart s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    s.start();
    ASSERT_EQ(s.supervisor->state(), ServerState::Starting);
    s.operations->stop();
    EXPECT_EQ(s.lines(), (QStringList{CHECKING + s.folder, QStringLiteral("已取消启动")}));
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);
    // The check's answer comes and goes without a start.
    QTest::qWait(300);
    EXPECT_TRUE(fake_program_runs(s.exe()).empty());
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    // A start after it goes through.
    s.start();
    ASSERT_TRUE(s.wait_for_state(ServerState::Loading));
    EXPECT_TRUE(s.boxes().empty());
}

}  // namespace
