/*
 * Presses the server tab's controls and checks what comes back in message boxes, the log, the
 * status line and the files on disk, with fake programs in place of steamcmd, certutil, netsh and
 * the game server. One fixture builds the tab alone, the other the whole program; both start
 * empty, so a test sets up paths, fakes and files first and then calls open(). Answers for a box
 * are queued in dir.boxes before the press that raises it, and the boxes shown pile up there in
 * order. Work that outlasts a press is awaited by running the event loop up to a time limit.
 */
#include "ui/server/server_actions.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/server/server_view.h"
#include "ui/program.h"
#include "ui/server/server_page.h"
#include "core/config/tool_config.h"
#include "core/servers/server.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "platform/process_search.h"
#include "ui/server/server_tab.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_page.h"
#include "support/fake_program.h"
#include "support/local_http_server.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"
#include "support/zip_of.h"
#include "ui/named_child.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// The server tab alone, on a page of its own, over a server in a temporary
// application folder, as the window builds it; the log is the tool's.
struct Page {
    // Members are destroyed in reverse order, so the page goes first, then the server the tab was
    // built over, and last the lock and the folder that were handed to that server.
    TempAppDir dir;
    SteamcmdLock steamcmd;
    std::unique_ptr<Server> server;
    std::unique_ptr<QWidget> page;
    // Null until open(), and tab() dereferences it unchecked, so a test must call open() before it
    // touches a control.
    ServerTab* server_tab = nullptr;

    // Kept apart from construction because the server is given dir.context.paths here: a test that
    // swaps a program's path has to do it before this call.
    void open() {
        server = std::make_unique<Server>(dir.context, dir.context.paths, steamcmd);
        page = std::make_unique<QWidget>();
        server_tab = build_server_tab(*server, dir.boxes, page.get());
    }
    ServerTab& tab() const { return *server_tab; }
    // As the log panel would show it.
    QString log() const {
        // The last line ends in a line break too: lines "a" and "b" give "a\nb\n", and no lines
        // give the empty string. The exact comparisons and the endsWith checks below count on
        // this.
        QString text;
        for (const QString& line : dir.log_lines) text += line + QLatin1Char('\n');
        return text;
    }
    // The count is the total since the fixture was made, not the number of new boxes: with one
    // already shown, waiting for the next means passing 2. More boxes than asked for also pass, so
    // tests that need an exact number check the size afterwards. False means 15 seconds went by.
    bool wait_for_boxes(std::size_t count) {
        return QTest::qWaitFor([&] { return dir.boxes.shown.size() >= count; }, 15000);
    }
};

// The whole tool, for what the server tab does with the window and the other tabs.
struct Window {
    // Declared before the program so that it outlives it: the program is built on this context and
    // reports to these boxes.
    TempAppDir dir;
    std::unique_ptr<Program> program;
    // Borrowed from the program, which hands it out by reference; null until open().
    MainWindow* window = nullptr;

    void open() {
        program = std::make_unique<Program>(dir.context, dir.boxes);
        window = &program->window();
    }
    ServerTab& tab() const { return *window->view()->server_tab; }
    // Reads what the log panel really displays, where the tab-only fixture joins the collected
    // lines itself.
    QString log() const { return window->view()->log_panel->toPlainText(); }
    bool wait_for_boxes(std::size_t count) {
        return QTest::qWaitFor([&] { return dir.boxes.shown.size() >= count; }, 15000);
    }
};

// A fake certutil in the path table in place of the system's and both
// certificate files in place, for the life of the object.
class CertutilReady {
public:
    // Changes the path table, so it has to be made before open() hands the paths to the server.
    // The behaviour map is passed on to the fake, for instance to make each run linger.
    CertutilReady(TempAppDir& dir, const QMap<QString, QString>& behaviour = {})
        : certutil_(QDir(bin_.path()).filePath(QStringLiteral("certutil.exe"))) {
        install_fake_program(certutil_, behaviour);
        dir.context.paths.certutil_program = certutil_;
        dir.write(QStringLiteral("utils/certs/AmazonRootCA1.cer"), "root");
        dir.write(QStringLiteral("utils/certs/r2m02.cer"), "m02");
    }
    // The body runs before the members are destroyed, so the fake is removed while its temporary
    // directory still exists.
    ~CertutilReady() { remove_fake_program(certutil_); }

private:
    // Must stay above certutil_: members are initialised in order of declaration, and certutil_
    // takes its path from this directory.
    QTemporaryDir bin_;
    QString certutil_;
};

TEST(ServerActions, DownloadButtonRunsSteamcmdAndReportsItsEnd) {
    Page w;
    // The fake steamcmd is told to create the server's executable, so that its run leaves behind
    // what an installation would.
    install_fake_program(w.dir.context.paths.steamcmd_exe,
                         {{QStringLiteral("create_file"), w.dir.context.paths.server_exe}, {QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    w.open();
    QTest::mouseClick(named<QPushButton>(&w.tab(), "update_button"), Qt::LeftButton);
    ASSERT_TRUE(w.wait_for_boxes(1));
    EXPECT_EQ(w.dir.boxes.shown[0].title, QStringLiteral("完成"));
    // Only the beginning and the end of the log are compared; the command after 执行命令： and whatever
    // follows it are left open.
    EXPECT_TRUE(w.log().startsWith(QStringLiteral("开始下载/更新服务器...\n执行命令：")));
    EXPECT_TRUE(w.log().endsWith(QStringLiteral("\n服务器下载/更新完成\n")));
}

// Without steamcmd the button offers to fetch it: 否 leaves everything as it
// was, 是 downloads it from the address in config.json (here a local server
// whose zip holds the fake steamcmd) and goes on with the install.
TEST(ServerActions, DownloadButtonWithoutSteamcmdOffersToFetchItAndInstallsWithIt) {
    Page w;
    const PathTable& paths = w.dir.context.paths;
    LocalHttpServer http;
    http.serve("/steamcmd.zip", {200, zip_of({{"steamcmd.exe", fake_program_bytes(), true}})});
    ConfigTexts config;
    config.set(ConfigKey::SteamcmdDownloadUrl, http.url("/steamcmd.zip"));
    w.dir.write(QDir(paths.app_dir).relativeFilePath(paths.config_file), config_file_text(config).bytes);
    // Only the behaviour is put in place here, not the program: the executable must be absent for
    // the offer to appear, and comes out of the downloaded zip later. The behaviour is then
    // waiting for it.
    write_fake_program_behaviour(paths.steamcmd_exe, {{QStringLiteral("create_file"), paths.server_exe},
                                                      {QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    w.open();

    w.dir.boxes.answers = {false};
    QTest::mouseClick(named<QPushButton>(&w.tab(), "update_button"), Qt::LeftButton);
    // No wait is needed, as the question is raised within the press itself.
    ASSERT_EQ(w.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(w.dir.boxes.shown[0].kind, Kind::Question);
    EXPECT_EQ(w.dir.boxes.shown[0].text, QStringLiteral("未找到 steamcmd。是否自动下载？"));
    // Gives a download started in spite of the refusal time to show up before the log, the request
    // count and the executable are checked.
    QTest::qWait(100);
    EXPECT_EQ(w.log(), QString());
    EXPECT_EQ(http.requests("/steamcmd.zip"), 0);
    EXPECT_FALSE(QFileInfo::exists(paths.steamcmd_exe));

    w.dir.boxes.answers = {true};
    QTest::mouseClick(named<QPushButton>(&w.tab(), "update_button"), Qt::LeftButton);
    // The page is never shown in this fixture, so isVisible() would be false even for a bar that
    // is switched on; isHidden() tells the bar's own state.
    EXPECT_FALSE(named<QProgressBar>(&w.tab(), "work_progress_bar")->isHidden());
    // Three boxes in all: the refused question, the accepted one and the final report. The limit
    // is longer than that of wait_for_boxes because download, unpacking and installation all fall
    // within it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.dir.boxes.shown.size() >= 3; }, 30000));
    EXPECT_EQ(w.dir.boxes.shown[1].text, QStringLiteral("未找到 steamcmd。是否自动下载？"));
    EXPECT_EQ(w.dir.boxes.shown[2].title, QStringLiteral("完成"));
    EXPECT_EQ(w.log(), QStringLiteral("正在下载 steamcmd：") + http.url("/steamcmd.zip") +
                           QStringLiteral("\n正在解压 steamcmd\nsteamcmd 下载完成\n开始下载/更新服务器...\n") +
                           w.log().section(u'\n', 4, 4) + QStringLiteral("\n服务器下载/更新完成\n"));
    EXPECT_TRUE(w.log().section(u'\n', 4, 4).startsWith(QStringLiteral("执行命令：")));
    // Counted over both presses, so the refused one fetched nothing.
    EXPECT_EQ(http.requests("/steamcmd.zip"), 1);
    ASSERT_EQ(fake_program_runs(paths.steamcmd_exe).size(), 1u);
    EXPECT_TRUE(named<QProgressBar>(&w.tab(), "work_progress_bar")->isHidden());
    remove_fake_program(paths.steamcmd_exe);
}

TEST(ServerActions, CertificateButtonsInstallAndExplain) {
    Page w;
    CertutilReady certutil(w.dir);
    w.open();
    QTest::mouseClick(named<QPushButton>(&w.tab(), "install_certs_button"), Qt::LeftButton);
    ASSERT_TRUE(w.wait_for_boxes(1));
    EXPECT_EQ(w.dir.boxes.shown[0].title, QStringLiteral("成功"));
    // An exact comparison: both certificates, in this order, and nothing else in the log.
    EXPECT_EQ(w.log(), QStringLiteral("Amazon Root CA 1 证书安装成功\nAmazon RSA 2048 M02 证书安装成功\n"));

    QTest::mouseClick(named<QPushButton>(&w.tab(), "cert_help_button"), Qt::LeftButton);
    ASSERT_EQ(w.dir.boxes.shown.size(), 2u);
    EXPECT_EQ(w.dir.boxes.shown[1].title, QStringLiteral("帮助 - 证书说明"));
}

// The rule is named after the server as the list names it, for the game
// port as the field holds it when pressed.
TEST(ServerActions, TheFirewallButtonAddsTheRuleForTheGamePortWithNetsh) {
    Page w;
    QTemporaryDir bin;
    const QString netsh = QDir(bin.path()).filePath(QStringLiteral("netsh.exe"));
    install_fake_program(netsh);
    w.dir.context.paths.netsh_program = netsh;
    w.open();
    w.server->set_name(QStringLiteral("方舟 一号"));
    // Set after the tab is built, so the rule has to take its port from the field at the moment of
    // the press and not from a value read at the start.
    named<QSpinBox>(&w.tab(), "port_entry")->setValue(7779);
    // Hidden off Windows; pressed all the same, it says why nothing happens.
    named<QPushButton>(&w.tab(), "firewall_button")->click();
    // A second press straight after the first, before the event loop has run again. The two
    // together may give a single log line and, on Windows, a single run of netsh.
    named<QPushButton>(&w.tab(), "firewall_button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dir.log_lines.isEmpty(); }, 30000));
    // The wait above ends at the first log line; this leaves time for a second one to appear and
    // fail the exact comparison.
    QTest::qWait(300);
    if (on_windows()) {
        EXPECT_EQ(w.dir.log_lines, QStringList{QStringLiteral("已添加防火墙规则：Quorvane 方舟 一号 UDP 7779")});
        const auto runs = fake_program_runs(netsh);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0].args.contains(QStringLiteral("localport=7779")));
    } else {
        EXPECT_EQ(w.dir.log_lines, QStringList{QStringLiteral("添加防火墙规则失败：仅在 Windows 上可用")});
        EXPECT_TRUE(fake_program_runs(netsh).empty());
    }
    EXPECT_TRUE(w.dir.boxes.shown.empty());
    remove_fake_program(netsh);
}

TEST(ServerActions, MissingCertificatesAreToldInAnErrorBoxEachPress) {
    Window w;
    w.open();
    // The press number is also the number of boxes expected: one after the first press, two after
    // the second. So each press adds exactly one, and does so before the click returns.
    for (const std::size_t press : {1u, 2u}) {
        QTest::mouseClick(named<QPushButton>(&w.tab(), "install_certs_button"), Qt::LeftButton);
        ASSERT_EQ(w.dir.boxes.shown.size(), press);
        EXPECT_EQ(w.dir.boxes.shown.back().kind, Kind::Error);
        EXPECT_EQ(w.dir.boxes.shown.back().title, QStringLiteral("错误"));
        EXPECT_TRUE(w.dir.boxes.shown.back().text.startsWith(QStringLiteral("请先将证书文件放到 utils\\certs 文件夹中！")));
    }
    EXPECT_EQ(w.log(), QString());
}

TEST(ServerActions, APressDuringAnInstallationIsPassedOver) {
    Page w;
    // Each certutil run lasts 300 ms, which keeps the first installation going while the second
    // press arrives.
    CertutilReady certutil(w.dir, {{QStringLiteral("linger_ms"), QStringLiteral("300")}});
    w.open();
    QTest::mouseClick(named<QPushButton>(&w.tab(), "install_certs_button"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&w.tab(), "install_certs_button"), Qt::LeftButton);
    // The button is not disabled during the work, so the extra press does reach the tab and has to
    // be dropped there.
    EXPECT_TRUE(named<QPushButton>(&w.tab(), "install_certs_button")->isEnabled());
    ASSERT_TRUE(w.wait_for_boxes(1));
    QTest::qWait(700);  // time enough for a second installation's runs, had one started
    QTest::mouseClick(named<QPushButton>(&w.tab(), "install_certs_button"), Qt::LeftButton);
    ASSERT_TRUE(w.wait_for_boxes(2));
    EXPECT_EQ(w.dir.boxes.shown.size(), 2u);
    // Three presses but two installations, with two lines each, make four lines; a second press
    // that had been carried out or queued would make six.
    EXPECT_EQ(w.log(), QStringLiteral("Amazon Root CA 1 证书安装成功\nAmazon RSA 2048 M02 证书安装成功\n"
                                      "Amazon Root CA 1 证书安装成功\nAmazon RSA 2048 M02 证书安装成功\n"));
}

TEST(ServerActions, TheButtonsDriveTheServerAndTheStatusLineFollowsIt) {
    Page w;
    // With -1 the fake keeps running until it is stopped, so the status line has a live process to
    // report on.
    install_fake_program(w.dir.context.paths.server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    w.open();
    QLabel* status = named<QLabel>(&w.tab(), "server_status_label");
    EXPECT_EQ(status->text(), QStringLiteral("状态: 已停止"));

    QTest::mouseClick(named<QPushButton>(&w.tab(), "start_button"), Qt::LeftButton);
    // Checked without a wait: the process is started within the press.
    EXPECT_TRUE(w.log().contains(QStringLiteral("服务器进程已启动 (PID: ")));
    // The figures come from a reading off the UI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().contains(QStringLiteral("内存: ")); }, 10000));
    // Loading (it has no console to answer, nor a log that says it is
    // ready): its figures, but no players yet.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("状态: 正在加载  运行时间: 0天 00:00:"))) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("  服务器进程 - CPU: ")));

    QTest::mouseClick(named<QPushButton>(&w.tab(), "stop_button"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log().contains(QStringLiteral("服务器已停止")); }, 20000));
    // No further wait: once the log says the server has stopped, the status line must already
    // agree.
    EXPECT_EQ(status->text(), QStringLiteral("状态: 已停止"));
}

TEST(ServerActions, ClosingDuringAStopWaitsForItAndClosingWhileRunningAsks) {
    Window w;
    install_fake_program(w.dir.context.paths.server_exe,
                         {{QStringLiteral("linger_ms"), QStringLiteral("-1")}, {QStringLiteral("ignore_term"), QStringLiteral("1")}});
    w.open();
    w.window->show();
    QTest::mouseClick(named<QPushButton>(&w.tab(), "start_button"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_fake_runs(w.dir.context.paths.server_exe, 1));

    w.dir.boxes.answers = {false};
    // With the question answered no, close() is refused and the server goes on running, which the
    // stop below needs.
    EXPECT_FALSE(w.window->close());
    EXPECT_TRUE(w.window->isVisible());
    ASSERT_EQ(w.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(w.dir.boxes.shown[0].text, QStringLiteral("服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));

    // The fake ignores the polite request; the window stays through the wait
    // and goes once the kill that follows it is done. Windows has no polite
    // request (a stop ends the program at once), so there the stop ends as a
    // plain one.
    QTest::mouseClick(named<QPushButton>(&w.tab(), "stop_button"), Qt::LeftButton);
    // This close() is refused as well, but it is remembered: nothing closes the window again, yet
    // the wait below expects it to go by itself once the stop is over.
    EXPECT_FALSE(w.window->close());
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(named<QLabel>(&w.tab(), "server_status_label")->text(), QStringLiteral("状态: 正在停止"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->isVisible(); }, 30000));
    if (on_windows())
        EXPECT_TRUE(w.log().contains(QStringLiteral("服务器已被强制终止")) ||
                    w.log().contains(QStringLiteral("服务器已停止")));
    else
        EXPECT_TRUE(w.log().contains(QStringLiteral("服务器已被强制终止")));
    // The window may only go after the process has ended, so a search by the executable's path
    // finds nothing. The path is turned to the system's separators first, since Qt keeps it with
    // forward slashes.
    EXPECT_TRUE(platform::find_processes(QDir::toNativeSeparators(w.dir.context.paths.server_exe).toStdString()).empty());
}

TEST(ServerActions, TheRconLineTalksToTheServerAndStopSavesFirst) {
    Page w;
    // The 200 ms save keeps the server in its saving state long enough for the status line to be
    // read right after the stop button is pressed.
    install_fake_server(w.dir.context.paths.server_exe,
                        {{QStringLiteral("players"), QStringLiteral("0. 玩家一, 0002aa\\n")},
                         {QStringLiteral("save_ms"), QStringLiteral("200")}});
    w.open();
    named<QLineEdit>(&w.tab(), "rcon_command_entry")->setText(QStringLiteral("ListPlayers"));
    QTest::keyClick(named<QLineEdit>(&w.tab(), "rcon_command_entry"), Qt::Key_Return);
    EXPECT_TRUE(w.log().endsWith(QStringLiteral("服务器未在运行\n")));
    QTest::mouseClick(named<QPushButton>(&w.tab(), "broadcast_button"), Qt::LeftButton);
    // One line from the command and one from the broadcast. With no server running both are turned
    // down in the log, and the broadcast does not even ask for its text.
    EXPECT_EQ(w.log().count(QStringLiteral("服务器未在运行")), 2);
    EXPECT_TRUE(w.dir.boxes.shown.empty());

    // Port and password are set before the start, so that the server comes up with the same values
    // the console connects with. A free port keeps the test clear of other listeners.
    named<QSpinBox>(&w.tab(), "rcon_port_entry")->setValue(free_tcp_port());
    named<QLineEdit>(&w.tab(), "admin_password_entry")->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(named<QPushButton>(&w.tab(), "start_button"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_fake_runs(w.dir.context.paths.server_exe, 1));

    // Enter sends and empties the line; the answer follows the command.
    QTest::keyClicks(named<QLineEdit>(&w.tab(), "rcon_command_entry"), QStringLiteral("ListPlayers"));
    QTest::keyClick(named<QLineEdit>(&w.tab(), "rcon_command_entry"), Qt::Key_Return);
    EXPECT_TRUE(named<QLineEdit>(&w.tab(), "rcon_command_entry")->text().isEmpty());
    // Matched as one piece, so the answer has to come directly after its command.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log().contains(QStringLiteral("> ListPlayers\n0. 玩家一, 0002aa\n")); }, 10000));

    // Queued beforehand, because the text box takes its answer during the press.
    w.dir.boxes.texts = {QStringLiteral("五分钟后重启")};
    QTest::mouseClick(named<QPushButton>(&w.tab(), "broadcast_button"), Qt::LeftButton);
    ASSERT_EQ(w.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(w.dir.boxes.shown[0].kind, Kind::TextInput);
    EXPECT_EQ(w.dir.boxes.shown[0].title, QStringLiteral("广播"));
    QTest::mouseClick(named<QPushButton>(&w.tab(), "save_world_button"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log().contains(QStringLiteral("World Saved")); }, 10000));
    // Besides the operator's, the tool's own questions: whether the server
    // is up, who is on.
    const auto operators_commands = [&] {
        // The tool's own ListPlayers look just like the operator's and come at times the test does
        // not control, so all are folded into one at the front: ListPlayers, ListPlayers,
        // ServerChat, SaveWorld becomes ListPlayers, ServerChat, SaveWorld. An empty list, or one
        // that begins with another command, is returned as it is and fails the comparison.
        QStringList commands = fake_server_commands(w.dir.context.paths.server_exe);
        if (commands.isEmpty() || commands.front() != QStringLiteral("ListPlayers")) return commands;
        commands.removeFirst();
        commands.removeAll(QStringLiteral("ListPlayers"));
        return QStringList{QStringLiteral("ListPlayers")} + commands;
    };
    EXPECT_EQ(operators_commands(), (QStringList{QStringLiteral("ListPlayers"), QStringLiteral("ServerChat 五分钟后重启"),
                                                 QStringLiteral("SaveWorld")}));

    QTest::mouseClick(named<QPushButton>(&w.tab(), "stop_button"), Qt::LeftButton);
    EXPECT_EQ(named<QLabel>(&w.tab(), "server_status_label")->text(), QStringLiteral("状态: 正在保存"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log().contains(QStringLiteral("服务器已停止")); }, 20000));
    // One unbroken text, so the world is reported saved before the shutdown begins, with nothing
    // logged in between.
    EXPECT_TRUE(w.log().contains(QStringLiteral("正在保存世界...\n世界已保存\n正在关闭服务器...\n")));
    EXPECT_FALSE(w.log().contains(QStringLiteral("s3cret")));
    // Skips the three commands compared above; what the stop itself sent is left, the save before
    // the exit.
    EXPECT_EQ(operators_commands().mid(3), (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit")}));
}

TEST(ServerActions, SettingsSavedWhileTheServerRunsAreWrittenAgainAfterItEnds) {
    Window w;
    install_fake_program(w.dir.context.paths.server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    const QString server_copy = w.dir.context.paths.game_user_settings_server_path;
    w.dir.write(QStringLiteral("utils/GameUserSettings.ini"), "[ServerSettings]\r\nDifficultyOffset=0.2\r\n");
    w.open();
    SettingsPage& tab = *w.window->view()->usersettings_page;
    // The rows are built once the window has been painted.
    w.window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.rows().empty(); }));
    // The iterator is used again after the first save, so the test relies on rows() returning one
    // lasting container whose rows are not rebuilt by saving.
    const auto row = std::find_if(tab.rows().begin(), tab.rows().end(),
                                  [](const SettingRow* r) { return r->key() == QStringLiteral("DifficultyOffset"); });
    ASSERT_NE(row, tab.rows().end());

    // Stopped: a plain save.
    (*row)->findChild<QLineEdit*>(QStringLiteral("entry"))->setText(QStringLiteral("0.5"));
    tab.save();
    ASSERT_TRUE(w.wait_for_boxes(1));
    EXPECT_FALSE(w.dir.boxes.shown[0].text.contains(QStringLiteral("服务器正在运行")));

    QTest::mouseClick(named<QPushButton>(&w.tab(), "start_button"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_fake_runs(w.dir.context.paths.server_exe, 1));
    (*row)->findChild<QLineEdit*>(QStringLiteral("entry"))->setText(QStringLiteral("0.8"));
    tab.save();
    ASSERT_TRUE(w.wait_for_boxes(2));
    // One item, because only this row differs from the 0.5 saved before. The sentence about the
    // running server is what the first save had to leave out.
    EXPECT_EQ(w.dir.boxes.shown[1].text,
              QStringLiteral("用户设置已保存！\n更新了 1 个配置项\n服务器正在运行：设置将在下次启动时生效。"));

    // The server writes what it loaded at its start over its copy as it shuts down.
    w.dir.write(QStringLiteral("steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame/Saved/"
                               "Config/WindowsServer/GameUserSettings.ini"),
                "[ServerSettings]\r\nDifficultyOffset=0.5\r\nServerWrote=1\r\n");
    QTest::mouseClick(named<QPushButton>(&w.tab(), "stop_button"), Qt::LeftButton);
    // The rewrite can only come after the process has ended, or the server's own write would undo
    // it, so the file is read once this line is logged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log().contains(QStringLiteral("已将保存的设置重新写入服务器配置")); },
                                20000));
    QFile file(server_copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved value is merged in, not the whole file put back: DifficultyOffset goes from the
    // server's 0.5 to the saved 0.8, while ServerWrote=1, which only the server wrote, stays.
    EXPECT_EQ(file.readAll(), QByteArray("[ServerSettings]\r\nDifficultyOffset=0.8\r\nServerWrote=1\r\n"));
    // Once only: the next end has nothing saved while it ran.
    EXPECT_EQ(w.log().count(QStringLiteral("已将保存的设置重新写入服务器配置")), 1);
}

}  // namespace
