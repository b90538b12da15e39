/*
 * Runs a server control against a fake program installed at the server's executable path and
 * judges it by log lines, recorded message boxes and the runs the fake records. A test builds a
 * fixture over its own temporary folder, installs a behaviour for the fake, then starts, stops or
 * restarts by button or by call. The behaviour has to be installed before the start, since the
 * start launches whatever lies at that path. Stops and process ends are reported later from the
 * event loop, so tests spin that loop until the awaited line appears. The last test takes the same
 * path through the main window's own buttons and log panel.
 */
#include "ui/server/server_control.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/server/server_tab.h"
#include "support/fake_program.h"
#include "support/temp_app_dir.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;

const QString STOPPED = QStringLiteral("服务器已停止");
const QString FORCED = QStringLiteral("服务器已被强制终止");
const QString NOT_RUNNING = QStringLiteral("服务器未在运行");
const QString EXITED = QStringLiteral("服务器进程已退出");
const QString RESTARTING = QStringLiteral("正在重启服务器...");

// The server tab and its control over a temporary application folder; the
// fake server goes where the real one would be downloaded to.
struct Server {
    // The tab comes first because the control is built over it, and `page` owns the tab as its Qt
    // parent, so nothing here deletes it. The fields are filled from the configuration file at
    // this moment; a file a test writes afterwards does not reach them.
    Server() {
        tab = new ServerTab(dir.context, &page);
        tab->load_into_ui(load_config(dir.context.paths.CONFIG_FILE));
        control = std::make_unique<ServerControl>(dir.context, *tab);
    }
    // Ends what the tests leave running, since a lingering fake would outlive its test. The body
    // runs before the members are destroyed, so `control` still exists; the list copies both
    // shared pointers, and either may be null when a test started nothing or kept no earlier
    // process.
    ~Server() {
        for (const auto& process : {control->process_handle, earlier}) {
            if (process) {
                process->kill();
                process->wait_for(10s);
            }
        }
    }

    const QString& exe() const { return dir.context.paths.server_exe; }
    void install(const QMap<QString, QString>& behaviour) { install_fake_program(exe(), behaviour); }
    QStringList& lines() { return dir.log_lines; }
    // Counts whole lines equal to `line` since the log was last cleared, so a line that is already
    // there ends the wait at once. To wait for a further one, pass a higher count, as the
    // two-watcher test does with 2. The event loop runs meanwhile, which is what lets stops and
    // watchers report.
    bool wait_for_line(const QString& line, int count = 1) {
        return QTest::qWaitFor([&] { return lines().count(line) >= count; }, 20000);
    }
    // Takes the PID from the process now in the slot, so it needs a started process and describes
    // the newest one. After a restart the older line has to be built from `earlier`.
    QString started_line() const {
        return QStringLiteral("服务器进程已启动 (PID: %1)").arg(control->process_handle->id());
    }
    // The logged command for the default fields.
    QString default_command() const {
        // Empty passwords show as nothing after the equals sign; set ones appear in the log as
        // eight asterisks.
        return QStringLiteral("启动命令：") + QDir::toNativeSeparators(exe()) +
               QStringLiteral(
                   " TheIsland_WP?listen?SessionName=QLX?Port=7777?QueryPort=8888?RCONPort=9999"
                   "?ServerPassword=?ServerAdminPassword= -WinLiveMaxPlayers=70");
    }

    // Members are destroyed from the bottom up: the control goes before the page that owns its
    // tab, and the folder with its context goes last. Keep this order when adding members.
    TempAppDir dir;
    QWidget page;
    ServerTab* tab = nullptr;
    std::unique_ptr<ServerControl> control;
    std::shared_ptr<platform::ChildProcess> earlier;  // a process the slot held before
};

// With -1 the fake runs until it is stopped; with an empty behaviour it ends by itself.
const QMap<QString, QString> LINGERS = {{QStringLiteral("linger_ms"), QStringLiteral("-1")}};

TEST(ServerControl, StartRunsTheServerWithTheFieldsAsTheyAreNow) {
    Server s;
    // Written after the fixture loaded its fields, so a start that read the file again would show
    // "On Disk" in its command instead of "My Server".
    s.dir.write(QStringLiteral("utils/config.json"), R"({"session_name": "On Disk"})");
    s.install(LINGERS);
    s.tab->session_entry->setText(QStringLiteral("My Server"));
    s.tab->server_password_entry->setText(QStringLiteral("进入"));
    s.tab->admin_password_entry->setText(QStringLiteral("geheim admin"));
    s.tab->mods_entry->setText(QStringLiteral(" 123,456 "));
    s.tab->map_combobox->setCurrentIndex(8);

    QTest::mouseClick(s.tab->start_button, Qt::LeftButton);

    ASSERT_TRUE(s.control->process_handle);
    // The log masks both passwords, while the arguments checked further down carry the real ones.
    // The mods lose the white space typed around them.
    const QStringList expected_log = {
        QStringLiteral("启动命令：") + QDir::toNativeSeparators(s.exe()) +
            QStringLiteral(" Astraeos_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888?RCONPort=9999"
                           "?ServerPassword=********?ServerAdminPassword=******** -WinLiveMaxPlayers=70"
                           " -mods=123,456"),
        s.started_line(),
    };
    EXPECT_EQ(s.lines(), expected_log);
    EXPECT_TRUE(s.dir.boxes.shown.empty());

    // A started process needs time to record its run, so the record is awaited before its first
    // entry is read.
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    const FakeRun run = fake_program_runs(s.exe())[0];
    const QStringList expected_args = {
        QStringLiteral("Astraeos_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888?RCONPort=9999"
                       "?ServerPassword=进入?ServerAdminPassword=geheim admin"),
        QStringLiteral("-WinLiveMaxPlayers=70"),
        QStringLiteral("-mods=123,456"),
    };
    EXPECT_EQ(run.args, expected_args);
    EXPECT_EQ(QFileInfo(run.cwd).canonicalFilePath(),
              QFileInfo(s.dir.path(QStringLiteral(
                            "steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame")))
                  .canonicalFilePath());
    EXPECT_EQ(s.control->get_start_cmd().mid(1), expected_args);
    // Starting neither reads nor writes the configuration file.
    EXPECT_EQ(s.dir.read(QStringLiteral("utils/config.json")), QByteArray(R"({"session_name": "On Disk"})"));
}

TEST(ServerControl, StartWhileRunningOnlyWarns) {
    Server s;
    s.install(LINGERS);
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.lines().clear();

    s.control->start_server();
    ASSERT_EQ(s.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(s.dir.boxes.shown[0].kind, Kind::Warning);
    EXPECT_EQ(s.dir.boxes.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(s.dir.boxes.shown[0].text, QStringLiteral("服务器已在运行中！"));
    EXPECT_TRUE(s.lines().isEmpty());
    // Gives a second process, had one been started, time to record its run before the runs are
    // counted.
    QTest::qWait(200);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

TEST(ServerControl, StartBeforeDownloadFailsAndLeavesTheSlotAsItWas) {
    Server s;
    s.control->start_server();
    const QString failure = QStringLiteral("启动服务器失败：No such file or directory");
    // The command is logged before the launch is tried, so a failed start leaves two lines and the
    // box repeats the second.
    EXPECT_EQ(s.lines(), (QStringList{s.default_command(), failure}));
    ASSERT_EQ(s.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(s.dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(s.dir.boxes.shown[0].title, QStringLiteral("错误"));
    EXPECT_EQ(s.dir.boxes.shown[0].text, failure);
    EXPECT_FALSE(s.control->process_handle);

    // A server that ended by itself stays in the slot through a failed start,
    // and a later start replaces it.
    s.install({});
    s.control->start_server();
    ASSERT_TRUE(s.wait_for_line(EXITED));
    s.earlier = s.control->process_handle;
    QFile::remove(s.exe());
    s.control->start_server();
    EXPECT_EQ(s.lines().count(failure), 2);
    // The same pointer, not just an equal state: a failed start must not put anything else in the
    // slot.
    EXPECT_EQ(s.control->process_handle, s.earlier);

    s.install(LINGERS);
    s.lines().clear();
    s.control->start_server();
    ASSERT_NE(s.control->process_handle, s.earlier);
    EXPECT_EQ(s.lines(), (QStringList{s.default_command(), s.started_line()}));
}

TEST(ServerControl, StopEndsARunningServerAndTheWatcherSeesIt) {
    Server s;
    s.install(LINGERS);
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    QTest::mouseClick(s.tab->stop_button, Qt::LeftButton);
    ASSERT_TRUE(s.wait_for_line(EXITED));
    // The stop reports first and the watcher adds its own line when it next looks at the slot.
    EXPECT_EQ(s.lines(), (QStringList{s.default_command(), s.started_line(), STOPPED, EXITED}));
    // The ended process stays in the slot.
    ASSERT_TRUE(s.control->process_handle);
    EXPECT_TRUE(s.control->process_handle->poll());
}

// Covers both ways of not running: an empty slot, and a slot that still holds a process that ended
// by itself.
TEST(ServerControl, StopWhenNothingRuns) {
    Server s;
    s.control->stop_server();
    EXPECT_EQ(s.lines(), QStringList{NOT_RUNNING});

    s.install({});
    s.control->start_server();
    ASSERT_TRUE(s.wait_for_line(EXITED));
    s.lines().clear();
    s.control->stop_server();
    EXPECT_EQ(s.lines(), QStringList{NOT_RUNNING});
    EXPECT_TRUE(s.dir.boxes.shown.empty());
}

TEST(ServerControl, AServerThatIgnoresTheRequestIsForcedAfterTheWaitWhileTheWindowAnswers) {
    Server s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")},
               {QStringLiteral("ignore_term"), QStringLiteral("1")}});
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

    s.control->stop_server();
    // Just the command and the started line: the stop call has returned while its wait goes on.
    EXPECT_EQ(s.lines().size(), 2);
    // The stop still waits: a start meets the guard.
    s.control->start_server();
    ASSERT_EQ(s.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(s.dir.boxes.shown[0].text, QStringLiteral("服务器已在运行中！"));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    ASSERT_TRUE(s.wait_for_line(FORCED));
    // About 100 ticks in the ten seconds; a blocked event loop gives none.
    EXPECT_GT(ticks, 50);
    ASSERT_TRUE(s.wait_for_line(EXITED));
    EXPECT_EQ(s.lines(), (QStringList{s.default_command(), s.started_line(), FORCED, EXITED}));
}

TEST(ServerControl, StopsPressedWhileAStopWaitsFollowIt) {
    Server s;
    s.install(LINGERS);
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.control->stop_server();
    s.control->stop_server();
    ASSERT_TRUE(s.wait_for_line(NOT_RUNNING));
    // The second stop is held until the first has finished, and then finds nothing to stop. The
    // slice skips the two lines of the start and leaves out the watcher's line, which may follow.
    EXPECT_EQ(s.lines().mid(2, 2), (QStringList{STOPPED, NOT_RUNNING}));
}

TEST(ServerControl, RestartWhileNothingRunsStartsASecondLater) {
    Server s;
    s.install(LINGERS);
    QTest::mouseClick(s.tab->restart_button, Qt::LeftButton);
    EXPECT_EQ(s.lines(), (QStringList{NOT_RUNNING, RESTARTING}));
    // Two lines are logged within the click; the command and the started line bring the count to
    // four once the delayed start has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.lines().size() == 4; }, 20000));
    EXPECT_EQ(s.lines().mid(2), (QStringList{s.default_command(), s.started_line()}));
}

TEST(ServerControl, RestartOfARunningServerStopsThenStarts) {
    Server s;
    s.install(LINGERS);
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    // Kept before the restart replaces the slot, both for the old PID in the expected log and for
    // the clean-up.
    s.earlier = s.control->process_handle;
    s.control->restart_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 2));
    QStringList lines = s.lines();
    lines.removeAll(EXITED);  // the first watcher may or may not see the old process ended
    EXPECT_EQ(lines, (QStringList{s.default_command(),
                                  QStringLiteral("服务器进程已启动 (PID: %1)").arg(s.earlier->id()), STOPPED,
                                  RESTARTING, s.default_command(), s.started_line()}));
}

TEST(ServerControl, EveryWatcherStillActiveSeesTheNewProcessEnd) {
    Server s;
    s.install(LINGERS);
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.control->stop_server();
    // Waits for the stop's line and not for the watcher's: once the first watcher had seen the
    // end, it would no longer be active for the new process.
    ASSERT_TRUE(s.wait_for_line(STOPPED));
    // Within the first watcher's period: it will look at the new process.
    s.earlier = s.control->process_handle;
    s.control->start_server();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 2));
    // Long enough for the first watcher to look at the slot again. It finds the new process
    // running and must stay silent.
    QTest::qWait(2500);
    EXPECT_EQ(s.lines().count(EXITED), 0);

    s.control->stop_server();
    // Two starts left two watchers on the one slot, so the end of the second process is logged
    // twice.
    ASSERT_TRUE(s.wait_for_line(EXITED, 2));
    EXPECT_EQ(s.lines().count(STOPPED), 2);
}

TEST(ServerControl, TheMainWindowsButtonsDriveTheServer) {
    TempAppDir dir;
    install_fake_program(dir.context.paths.server_exe, LINGERS);
    MainWindow window(dir.context);
    QTest::mouseClick(window.server_tab->start_button, Qt::LeftButton);
    EXPECT_TRUE(window.log_panel->toPlainText().contains(QStringLiteral("服务器进程已启动 (PID: ")));
    // No fixture cleans up here, so this stop is also what ends the lingering fake.
    QTest::mouseClick(window.server_tab->stop_button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.log_panel->toPlainText().contains(EXITED); }, 20000));
}

}  // namespace
