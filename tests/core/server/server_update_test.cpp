/*
 * Runs server updates against a fake steamcmd and checks what the operator is told about each
 * outcome. A press goes through request_update to the operations, which log a start line and the
 * command, run steamcmd and judge the result by its exit code, the server executable and the
 * manifest. The supervisor's notices are turned into recorded boxes. The work goes on in the
 * background, so tests wait for a number of log lines or boxes before comparing them.
 */
#include "core/server/server_update.h"

#include "core/config/config_store.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "ui/server_requests.h"
#include "ui/show_notice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "support/qt_print.h"
#include "support/fake_program.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;
using namespace std::chrono_literals;

// Logged before steamcmd is even looked for, so it appears in failed updates too.
const QString START = QStringLiteral("开始下载/更新服务器...");
const QString DONE = QStringLiteral("服务器下载/更新完成");

// Holds one application folder with a supervisor and operations on it. Members are built in the
// order they stand and destroyed in reverse, so the operations go before the supervisor they refer
// to, and both before the store and the folder.
class ServerUpdate : public ::testing::Test {
protected:
    const PathTable& paths() const { return app_.context.paths; }

    // A fake steamcmd that "downloads" the server executable unless told otherwise.
    void fake_steamcmd(QMap<QString, QString> behaviour, bool creates_server = true) {
        // A finished download needs both: the executable and a manifest that counts as complete.
        // Either one missing or unfinished turns a clean exit into a failure.
        if (creates_server) {
            behaviour[QStringLiteral("create_file")] = paths().server_exe;
            behaviour[QStringLiteral("manifest")] = QStringLiteral("4,0,0");
        }
        install_fake_program(paths().steamcmd_exe, behaviour);
    }

    // The log shows the arguments joined by spaces; the process gets them one by one, as the first
    // download test checks.
    QString command_line() const {
        return QStringLiteral("执行命令：") + QDir::toNativeSeparators(paths().steamcmd_exe) +
               QStringLiteral(" +login anonymous +force_install_dir ") +
               QDir::toNativeSeparators(paths().server_dir) +
               QStringLiteral(" +app_update 2430930 validate +quit");
    }

    // The room on the drive is looked at first, off the UI thread.
    bool wait_for_lines(qsizetype count) {
        // Waits for at least this many lines, so a caller that needs an exact number compares the
        // whole log afterwards.
        return QTest::qWaitFor([&] { return app_.log_lines.size() >= count; }, 15000);
    }

    bool wait_for_boxes(std::size_t count) {
        return QTest::qWaitFor([&] { return app_.boxes.shown.size() >= count; }, 15000);
    }

    // Updates go through the supervisor, as the button's do; its boxes show in the test's.
    static void update(TempAppDir& app) {
        // Builds a whole tool of its own for the given folder, so that each case of a table starts
        // afresh and shares nothing with the fixture's members.
        ConfigStore store(app.context.paths.config_file);
        SteamcmdLock steamcmd;
        auto supervisor = std::make_unique<ServerSupervisor>(app.context, store);
        auto operations = std::make_unique<ServerOperations>(app.context, store, *supervisor, steamcmd);
        QObject::connect(supervisor.get(), &ServerSupervisor::notice,
                         [&app](const Notice& notice) { show_notice(app.boxes, notice); });
        request_update(app.boxes, *operations, *supervisor);
        // Must end before the tool is torn down: a supervisor destroyed earlier would leave the
        // result unreported.
        EXPECT_TRUE(QTest::qWaitFor([&] { return supervisor->state() != ServerState::Updating; }, 15000))
            << "the update did not end";
        // The operations were given a reference to the supervisor, so they have to go first.
        operations.reset();
        supervisor.reset();
    }

    void press_update() { request_update(app_.boxes, *operations_, *supervisor_); }

    TempAppDir app_;
    SteamcmdLock steamcmd_;
    ConfigStore store_{app_.context.paths.config_file};
    std::unique_ptr<ServerSupervisor> supervisor_ = std::make_unique<ServerSupervisor>(app_.context, store_);
    std::unique_ptr<ServerOperations> operations_ = std::make_unique<ServerOperations>(app_.context, store_, *supervisor_, steamcmd_);
    // Without this connection a notice would reach no box. It ends with the supervisor, so nothing
    // is shown after a reset.
    QMetaObject::Connection notices_ = QObject::connect(
        supervisor_.get(), &ServerSupervisor::notice, [this](const Notice& notice) { show_notice(app_.boxes, notice); });
};

// The button asks to download steamcmd first; an update that finds it gone
// all the same (removed meanwhile) says so in a box.
TEST_F(ServerUpdate, WithoutSteamcmdOnlyTheStartLineAndABox) {
    // Calls the operations directly, because the button's way would ask about the download instead
    // of starting an update.
    operations_->update();
    ASSERT_TRUE(wait_for_boxes(1));
    EXPECT_EQ(app_.log_lines, QStringList{START});
    ASSERT_EQ(app_.boxes.shown.size(), 1u);
    EXPECT_EQ(app_.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(app_.boxes.shown[0].title, QStringLiteral("错误"));
    EXPECT_EQ(app_.boxes.shown[0].text, QStringLiteral("未找到 steamcmd.exe！\n请先下载安装 steamcmd。"));
}

TEST_F(ServerUpdate, RunsSteamcmdInItsFolderAndReportsADownloadThatLeftTheServerBehind) {
    // The linger holds steamcmd open long enough to see the log with the command in it and no
    // result yet.
    fake_steamcmd({{QStringLiteral("linger_ms"), QStringLiteral("300")}});
    press_update();
    ASSERT_TRUE(wait_for_lines(2));
    EXPECT_EQ(app_.log_lines, (QStringList{START, command_line()}));
    EXPECT_TRUE(app_.boxes.shown.empty());

    ASSERT_TRUE(wait_for_boxes(1));
    const auto runs = fake_program_runs(paths().steamcmd_exe);
    ASSERT_EQ(runs.size(), 1u);
    // The folder is one argument of its own, so a space in its path would not split it.
    EXPECT_EQ(runs[0].args,
              (QStringList{QStringLiteral("+login"), QStringLiteral("anonymous"),
                           QStringLiteral("+force_install_dir"), QDir::toNativeSeparators(paths().server_dir),
                           QStringLiteral("+app_update"), QStringLiteral("2430930"),
                           QStringLiteral("validate"), QStringLiteral("+quit")}));
    // Canonical paths, because the same temporary folder can be spelled in two ways, through a
    // link for instance.
    EXPECT_EQ(QDir(runs[0].cwd).canonicalPath(), QDir(paths().steamcmd_path).canonicalPath());
    EXPECT_EQ(app_.log_lines, (QStringList{START, command_line(), DONE}));
    ASSERT_EQ(app_.boxes.shown.size(), 1u);
    EXPECT_EQ(app_.boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(app_.boxes.shown[0].title, QStringLiteral("完成"));
    EXPECT_EQ(app_.boxes.shown[0].text, QStringLiteral("服务器下载/更新完成！"));
}

// The exit code is judged first: code 2 fails though the executable is there, and code 3 is
// reported although nothing was downloaded. After a clean exit a missing executable comes before
// the manifest: the last case has an unfinished manifest as well, but is told that the server
// program was not found.
TEST_F(ServerUpdate, AFailedOrIncompleteDownloadIsNotReportedAsDone) {
    struct Case {
        const char* name;
        QString exit_code;
        bool creates_server;
        QString line;
        QString box;
    };
    const Case cases[] = {
        {"non-zero exit", QStringLiteral("2"), true,
         QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 2"),
         QStringLiteral(
             "服务器下载/更新未完成！\nsteamcmd 退出代码 2，请查看 steamcmd 窗口中的信息后重试。")},
        {"non-zero exit, nothing downloaded", QStringLiteral("3"), false,
         QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 3"),
         QStringLiteral(
             "服务器下载/更新未完成！\nsteamcmd 退出代码 3，请查看 steamcmd 窗口中的信息后重试。")},
        {"clean exit, the manifest says unfinished", QStringLiteral("0"), true,
         QStringLiteral("服务器下载/更新失败：服务器文件未完整安装，请重新运行下载/更新"),
         QStringLiteral("服务器下载/更新未完成！\n服务器文件未完整安装，请重新运行下载/更新")},
        {"clean exit without the server executable", QStringLiteral("0"), false,
         QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 0，但未找到服务器程序"),
         QStringLiteral("服务器下载/更新未完成！\n未找到服务器程序 ArkAscendedServer.exe，服务器尚未安装。")},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so an executable or manifest left by one cannot decide the
        // next.
        TempAppDir app;
        QMap<QString, QString> behaviour{{QStringLiteral("exit_code"), c.exit_code}};
        if (c.creates_server) behaviour[QStringLiteral("create_file")] = app.context.paths.server_exe;
        // Only the run that ended well left a manifest, and it says unfinished.
        if (c.exit_code == QStringLiteral("0")) behaviour[QStringLiteral("manifest")] = QStringLiteral("1026,100,40");
        install_fake_program(app.context.paths.steamcmd_exe, behaviour);
        update(app);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.boxes.shown.empty(); }, 15000)) << c.name;
        // The start line, the command and the result; the last is the one that differs by case.
        ASSERT_EQ(app.log_lines.size(), 3) << c.name;
        EXPECT_EQ(app.log_lines[2], c.line) << c.name;
        ASSERT_EQ(app.boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(app.boxes.shown[0].kind, Kind::Error) << c.name;
        EXPECT_EQ(app.boxes.shown[0].title, QStringLiteral("错误")) << c.name;
        EXPECT_EQ(app.boxes.shown[0].text, c.box) << c.name;
    }
}

TEST_F(ServerUpdate, ASecondPressWhileSteamcmdRunsIsRefused) {
    fake_steamcmd({{QStringLiteral("linger_ms"), QStringLiteral("500")}});
    press_update();
    ASSERT_TRUE(wait_for_lines(2));
    press_update();
    // The first box is the refusal of the second press, the other the end of the first update,
    // which the refusal did not disturb.
    ASSERT_TRUE(wait_for_boxes(2));
    EXPECT_EQ(app_.boxes.shown[0].kind, Kind::Warning);
    EXPECT_EQ(app_.boxes.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(app_.boxes.shown[1].title, QStringLiteral("完成"));
    EXPECT_EQ(fake_program_runs(paths().steamcmd_exe).size(), 1u);
    // The refused press adds nothing to the log.
    EXPECT_EQ(app_.log_lines, (QStringList{START, command_line(), DONE}));
}

TEST_F(ServerUpdate, AFolderNamedLikeSteamcmdCannotBeStarted) {
    // A folder at the executable's path exists, so the check for a missing steamcmd passes and the
    // failure comes from starting the process, after the command is logged.
    QDir().mkpath(paths().steamcmd_exe);
    press_update();
    ASSERT_TRUE(wait_for_boxes(1));
    ASSERT_EQ(app_.log_lines.size(), 3);
    EXPECT_EQ(app_.log_lines[0], START);
    EXPECT_EQ(app_.log_lines[1], command_line());
    EXPECT_TRUE(is_failure_line(app_.log_lines[2], QStringLiteral("下载/更新失败："),
                                QStringLiteral("Permission denied")));
    ASSERT_EQ(app_.boxes.shown.size(), 1u);
    EXPECT_EQ(app_.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(app_.boxes.shown[0].title, QStringLiteral("错误"));
    EXPECT_EQ(app_.boxes.shown[0].text, app_.log_lines[2]);
}

TEST_F(ServerUpdate, ClosingTheToolLeavesSteamcmdRunningAndUnreported) {
    fake_steamcmd({{QStringLiteral("linger_ms"), QStringLiteral("300")}});
    press_update();
    ASSERT_TRUE(wait_for_lines(2));
    // Takes the tool away while steamcmd is still in its 300 ms; the operations go first, as in
    // the fixture's own teardown.
    operations_.reset();
    supervisor_.reset();
    ASSERT_TRUE(wait_for_fake_runs(paths().steamcmd_exe, 1));
    // Far longer than steamcmd lingers, so a report of its end would have arrived by now.
    QTest::qWait(2500);
    EXPECT_EQ(app_.log_lines, (QStringList{START, command_line()}));
    EXPECT_TRUE(app_.boxes.shown.empty());
}

}  // namespace
