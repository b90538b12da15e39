// The tray as the operator uses it: its menu shows the window, starts and
// stops each server as their buttons do and quits with the close questions;
// closing the window may hide it there. Qt's offscreen platform has no tray,
// so the tests say whether there is one.
#include "ui/tray/tray_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "core/servers/server.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server_list.h"
#include "support/fake_program.h"
#include "support/temp_app_dir.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/maintenance/maintenance_tab.h"
#include "ui/program.h"
#include "ui/server/server_view.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// The whole tool, its window painted, with or without a tray.
struct Tool {
    // Tests may write files through dir before open() builds the program from its context. The
    // order of the members also matters at the end: the program is destroyed before the folder it
    // works in.
    TempAppDir dir;
    std::unique_ptr<Program> program;
    MainWindow* window = nullptr;

    void open(bool tray_available) {
        program = std::make_unique<Program>(dir.context, dir.boxes);
        window = &program->window();
        // Set before the window is shown, because the tray is set up after the first paint and has
        // to find the test's answer by then. The lambda holds its own copy of the flag, as the
        // parameter ends with this call.
        window->tray->system_tray_available = [tray_available] { return tray_available; };
        window->show();
        // The menu and the maintenance tab both come later than show(), and the tests use them at
        // once. The menu is awaited without a tray too, so it does not depend on one.
        if (!QTest::qWaitFor([&] { return tray().menu() && window->view()->maintenance_tab; }, 5000))
            ADD_FAILURE() << "the tray came not after the first paint";
    }
    // Usable only after open(), which sets the window; the same holds for servers() and the
    // program.
    TrayIcon& tray() const { return *window->tray; }
    ServerList& servers() const { return program->servers(); }
    // Null while the server's view or its maintenance tab is not built yet, so a test that selects
    // a new server waits until this returns a box.
    QCheckBox* close_to_tray_check(const Server& server) const {
        ServerView* view = window->view_of(server);
        return view && view->maintenance_tab
                   ? view->maintenance_tab->findChild<QCheckBox*>(QStringLiteral("close_to_tray_check"))
                   : nullptr;
    }
    // The menu's entries as the operator reads them; a server's as "{name}: 启动|停止".
    QStringList menu_texts() const {
        QStringList texts;
        for (const QAction* action : tray().menu()->actions()) {
            if (action->isSeparator()) continue;
            // An action that opens a submenu stands for a server; its entries are joined into one
            // text, so a single list comparison covers both levels of the menu.
            if (const QMenu* submenu = action->menu()) {
                QStringList inner;
                for (const QAction* entry : submenu->actions()) inner << entry->text();
                texts << submenu->title() + QStringLiteral(": ") + inner.join(u'|');
            } else {
                texts << action->text();
            }
        }
        return texts;
    }
    bool close_to_tray_in_file() const {
        // Reads the file and not the program's state, to prove that a click was saved. A missing
        // key reads as false.
        return QJsonDocument::fromJson(dir.read(QStringLiteral("utils/servers.json")))
            .object()
            .value(QStringLiteral("close_to_tray"))
            .toBool();
    }
};

TEST(TrayIcon, WithoutATrayTheSettingIsDisabledAndClosingStillCloses) {
    Tool tool;
    // Set earlier where there was a tray: here it must not hide the window for good.
    tool.dir.write(QStringLiteral("utils/servers.json"),
                   R"({"servers": [{"folder": ".", "name": "孤岛"}], "close_to_tray": true})");
    tool.open(false);
    EXPECT_EQ(tool.tray().icon(), nullptr);
    QCheckBox* check = tool.close_to_tray_check(tool.servers().at(0));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("关闭窗口时最小化到托盘"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->toolTip(), QStringLiteral("此系统没有系统托盘，无法最小化到托盘"));
    // The setting in the file is true, yet without a tray it has no effect: hiding needs both the
    // setting and a tray to bring the window back from.
    EXPECT_FALSE(tool.tray().closing_hides());
    QSignalSpy closed(tool.window, &MainWindow::closed);
    EXPECT_TRUE(tool.window->close());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(tool.dir.boxes.shown.empty());
}

TEST(TrayIcon, TheSettingIsOneForTheFolderAndClosingThenHidesTheWindowTellingOnce) {
    Tool tool;
    tool.open(true);
    Server& second = *tool.servers().add(QStringLiteral("焦土")).server;
    tool.window->select(second);
    // The second server's tabs are built from the event loop after it is selected, so its box is
    // not there at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.close_to_tray_check(second) != nullptr; }, 5000));
    QCheckBox* first_check = tool.close_to_tray_check(tool.servers().at(0));
    QCheckBox* second_check = tool.close_to_tray_check(second);
    ASSERT_NE(first_check, nullptr);
    EXPECT_TRUE(second_check->isEnabled());
    EXPECT_TRUE(second_check->toolTip().isEmpty());
    // Off by default: closing asks nothing of stopped servers and closes.
    EXPECT_FALSE(second_check->isChecked());
    EXPECT_FALSE(tool.tray().closing_hides());

    // The setting belongs to the folder and not to one server: a click in the second server's tab
    // must also tick the first server's box and reach the file.
    second_check->click();
    EXPECT_TRUE(first_check->isChecked());
    EXPECT_TRUE(tool.close_to_tray_in_file());
    QSignalSpy told(&tool.tray(), &TrayIcon::message_shown);
    QSignalSpy closed(tool.window, &MainWindow::closed);
    // Two rounds of showing and closing: the window hides both times, but the message must come in
    // the first round only. The spies live outside the loop to count over both.
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        tool.tray().show_window_action->trigger();
        EXPECT_TRUE(tool.window->isVisible());
        EXPECT_FALSE(tool.window->close());
        EXPECT_FALSE(tool.window->isVisible());
    }
    // Fatal, because the next line reads the first recorded signal.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][0].toString(), QStringLiteral("Quorvane 仍在后台运行"));
    EXPECT_EQ(closed.size(), 0);
    EXPECT_TRUE(tool.dir.boxes.shown.empty());

    first_check->click();
    EXPECT_FALSE(second_check->isChecked());
    EXPECT_FALSE(tool.close_to_tray_in_file());
    tool.tray().show_window_action->trigger();
    EXPECT_TRUE(tool.window->close());
    EXPECT_EQ(closed.size(), 1);
}

TEST(TrayIcon, TheMenuAndTooltipFollowTheServersAndTheirStates) {
    Tool tool;
    tool.open(true);
    ServerList& servers = tool.servers();
    ASSERT_NE(tool.tray().icon(), nullptr);
    EXPECT_FALSE(tool.tray().icon()->icon().isNull());
    // Without a server file the list starts with one server under a default name, which gives the
    // menu its single submenu.
    EXPECT_EQ(tool.menu_texts(),
              (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("服务器 1: 启动|停止"),
                           QStringLiteral("退出")}));
    EXPECT_EQ(tool.tray().icon()->toolTip(), QStringLiteral("Quorvane\n服务器 1 - 已停止"));

    Server& second = *servers.add(QStringLiteral("焦土")).server;
    servers.rename(servers.at(0), QStringLiteral("孤岛"));
    EXPECT_EQ(tool.menu_texts(), (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("孤岛: 启动|停止"),
                                              QStringLiteral("焦土: 启动|停止"), QStringLiteral("退出")}));
    // Moves the second server to the front; the tooltip has one line for each server, in the order
    // of the list.
    servers.move(1, 0);
    EXPECT_EQ(tool.tray().icon()->toolTip(), QStringLiteral("Quorvane\n焦土 - 已停止\n孤岛 - 已停止"));
    // remove() returns an empty optional when it succeeds.
    EXPECT_EQ(servers.remove(second), std::nullopt);
    EXPECT_EQ(tool.menu_texts(), (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("孤岛: 启动|停止"),
                                              QStringLiteral("退出")}));
    EXPECT_EQ(tool.tray().icon()->toolTip(), QStringLiteral("Quorvane\n孤岛 - 已停止"));
    EXPECT_EQ(tool.tray().start_action(second), nullptr);
}

TEST(TrayIcon, StartAndStopAreTheButtonsRequestsAndQuitAsksAsClosingDoes) {
    Tool tool;
    // A stored password that cannot be unsealed gives the start request a question to ask, so the
    // test can tell whether the tray goes through it.
    tool.dir.write(QStringLiteral("utils/config.json"),
                   "{\"admin_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}");
    tool.open(true);
    Server& server = tool.servers().at(0);
    tool.servers().set_close_to_tray(true);
    // Put where the server's own program is expected, so that starting from the tray runs a real
    // process without a game server.
    install_fake_program(server.paths().server_exe, {{QStringLiteral("linger_ms"), QStringLiteral("-1")}});

    // The button's question first: answered no, nothing starts.
    const QString unsealed = QStringLiteral("管理员密码无法解密，将以空密码启动服务器。是否继续？");
    // No answer has been queued, and the question then counts as refused: the server stays
    // stopped.
    tool.tray().start_action(server)->trigger();
    ASSERT_EQ(tool.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(tool.dir.boxes.shown[0].text, unsealed);
    EXPECT_EQ(server.supervisor().state(), ServerState::Stopped);
    tool.dir.boxes.answers = {true};
    tool.tray().start_action(server)->trigger();
    ASSERT_TRUE(wait_for_fake_runs(server.paths().server_exe, 1));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tool.tray().icon()->toolTip().contains(QStringLiteral("正在加载")); }, 5000))
        << tool.tray().icon()->toolTip().toStdString();
    tool.tray().start_action(server)->trigger();
    // One box from the refused start, one from the accepted start and one from this third try make
    // three. The third try gets only the message that the server is running; the password question
    // is not asked again.
    ASSERT_EQ(tool.dir.boxes.shown.size(), 3u);
    EXPECT_EQ(tool.dir.boxes.shown[1].text, unsealed);
    EXPECT_EQ(tool.dir.boxes.shown[2].text, QStringLiteral("服务器已在运行中！"));

    // Hidden, then "退出": the question of a close, whatever closing the window does now.
    EXPECT_FALSE(tool.window->close());
    QSignalSpy closed(tool.window, &MainWindow::closed);
    tool.dir.boxes.answers = {false};
    // With the setting on, closing the window only hides it, but quitting is a real close and must
    // ask while a server runs. The refusal leaves the program open, so closed is not emitted.
    tool.tray().quit_action->trigger();
    ASSERT_EQ(tool.dir.boxes.shown.size(), 4u);
    EXPECT_EQ(tool.dir.boxes.shown[3].kind, Kind::Question);
    EXPECT_EQ(tool.dir.boxes.shown[3].text,
              QStringLiteral("服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));
    EXPECT_EQ(closed.size(), 0);
    // Answered no: closing the window hides it again, without a question.
    tool.tray().show_window_action->trigger();
    EXPECT_FALSE(tool.window->close());
    EXPECT_EQ(tool.dir.boxes.shown.size(), 4u);

    tool.tray().stop_action(server)->trigger();
    // Stopping ends a real process, hence the longer limit of 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.supervisor().state() == ServerState::Stopped; }, 20000));
    EXPECT_EQ(tool.tray().icon()->toolTip(), QStringLiteral("Quorvane\n服务器 1 - 已停止"));
    // With the server stopped there is nothing to ask: the count stays at the four boxes from
    // before, and the quit closes the window although the setting would have hidden it.
    tool.tray().quit_action->trigger();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(tool.dir.boxes.shown.size(), 4u);
}

// Where the system says it has a tray (Windows, Wine's among them), the real one.
TEST(TrayIcon, WhereTheSystemHasATrayTheIconIsThereWithTheDrawnIcon) {
    // Builds the program without Tool, whose open() would replace the system's answer about the
    // tray. On a platform without one the test is skipped, not failed.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no system tray on this platform";
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    program.window().show();
    // The icon is made some time after show(), so the test waits for it before it reads the menu,
    // the tooltip and the box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.window().tray->icon() != nullptr; }, 5000));
    QSystemTrayIcon* icon = program.window().tray->icon();
    EXPECT_TRUE(icon->isVisible());
    // No icon file in the application folder: the drawn one.
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->contextMenu(), program.window().tray->menu());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Quorvane\n服务器 1 - 已停止"));
    QCheckBox* check = program.window().view()->maintenance_tab
                           ? program.window().view()->maintenance_tab->findChild<QCheckBox*>(
                                 QStringLiteral("close_to_tray_check"))
                           : nullptr;
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isEnabled());
}

}  // namespace
