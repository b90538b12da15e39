/*
 * Runs the whole program object over a temporary application folder and looks at its main window
 * from outside. Files a test needs are written before Program is constructed, because start-up
 * reads them and reports into the log panel. Some parts of the window are built only after the
 * first paint or when their tab is turned to, so the tests either wait for them or force them.
 * Message boxes are recorded, so none blocks a run.
 */
#include "ui/main_window.h"
#include "ui/server/server_view.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>

#include "core/app/version.h"
#include "ui/log_panel.h"
#include "ui/maintenance/maintenance_tab.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_section.h"
#include "ui/program.h"
#include "ui/server/online_players_panel.h"
#include "ui/server/server_log_view.h"
#include "ui/server/server_tab.h"
#include "support/left_running.h"
#include "support/temp_app_dir.h"

namespace {

TEST(MainWindow, ComesUpWithTitleTabsCreditAndEmptyLog) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    // The version comes from project() through a generated header; the
    // title is what the smoke test of the zip and the operator look for.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Quorvane v[0-9]+\\.[0-9]+\\.[0-9]+$"))
                    .match(window.windowTitle())
                    .hasMatch())
        << window.windowTitle().toStdString();
    // The pattern above checks the form of the version; this checks that it is the generated one.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane v" QUORVANE_VERSION));
    EXPECT_EQ(window.size(), QSize(1080, 700));
    // An assertion that stops the test, since the lines below index the tabs up to 5.
    ASSERT_EQ(window.view()->tabs->count(), 6);
    EXPECT_EQ(window.view()->tabs->tabText(0), QStringLiteral("服务器配置"));
    EXPECT_EQ(window.view()->tabs->tabText(1), QStringLiteral("游戏配置"));
    EXPECT_EQ(window.view()->tabs->tabText(2), QStringLiteral("用户设置"));
    EXPECT_EQ(window.view()->tabs->tabText(3), QStringLiteral("维护"));
    EXPECT_EQ(window.view()->tabs->tabText(4), QStringLiteral("服务器日志"));
    EXPECT_EQ(window.view()->tabs->tabText(5), QStringLiteral("在线玩家"));
    EXPECT_EQ(window.view()->tabs->currentWidget(), window.view()->server_page);
    EXPECT_EQ(window.view()->tabs->widget(3), window.view()->maintenance_page);
    EXPECT_EQ(window.view()->tabs->widget(4), window.view()->server_log_page);
    EXPECT_EQ(window.view()->tabs->widget(5), window.view()->online_players_page);
    EXPECT_EQ(window.view()->server_tab->parentWidget(), window.view()->server_page);
    EXPECT_EQ(window.credit_link->text(), QStringLiteral("Made by Tessaranth"));
    EXPECT_EQ(window.credit_link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(window.view()->log_panel->toPlainText().isEmpty());
    EXPECT_TRUE(window.view()->log_panel->isReadOnly());
    // The maintenance tab, not on screen at start-up, is built once the window is.
    EXPECT_EQ(window.view()->maintenance_tab, nullptr);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus can be checked only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The keyboard starts in the tabs (Ctrl+Tab turns them), not in the server list.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window.view()->tabs->tabBar()))
        << QApplication::focusWidget()->metaObject()->className();
    // Late building needs the event loop, which qWaitFor keeps running until the tab appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.view()->maintenance_tab != nullptr; }, 5000));
    EXPECT_EQ(window.view()->maintenance_tab->parentWidget(), window.view()->maintenance_page);
    EXPECT_TRUE(window.view()->server_log_page->isAncestorOf(window.view()->server_log_view));
    EXPECT_TRUE(window.view()->online_players_page->isAncestorOf(window.view()->online_players_panel));
    // The keyboard's Tab order follows the screen: whatever of the tabs takes
    // the focus, built after the first paint too, comes before the log below them.
    // The settings rows come in pieces; the last piece puts the log back at the end.
    window.view()->game_page->finish_building();
    // Both settings pages are completed by hand, so the order is checked with every row in place
    // and not with whatever pieces happened to be ready.
    window.view()->usersettings_page->finish_building();
    QTest::qWait(50);
    QList<QWidget*> chain;
    // The focus chain is a ring, so the walk ends when it comes back to the window.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) chain << w;
    const qsizetype log_at = chain.indexOf(window.view()->log_panel);
    // Were the log missing, indexOf would give -1 and the loop below would start at the first
    // widget, blaming the wrong ones.
    ASSERT_GE(log_at, 0);
    for (qsizetype i = log_at + 1; i < chain.size(); ++i) {
        // Widgets that Tab does not stop at may lie anywhere in the chain; their place makes no
        // difference to the operator.
        if (chain[i]->focusPolicy() & Qt::TabFocus) {
            EXPECT_FALSE(window.view()->tabs->isAncestorOf(chain[i])) << chain[i]->objectName().toStdString();
        }
    }
}

TEST(MainWindow, ATabShownBeforeItsTurnCameIsBuiltAtOnce) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    ServerView* view = program.window().view();
    EXPECT_EQ(view->maintenance_tab, nullptr);
    // The window is never shown in this half, so no first paint can have built the tab: turning to
    // it must do so within this call.
    view->tabs->setCurrentWidget(view->maintenance_page);
    ASSERT_NE(view->maintenance_tab, nullptr);
    // Nobody turned to these two pages, yet their contents exist by now as well.
    EXPECT_NE(view->server_log_view, nullptr);
    EXPECT_NE(view->online_players_panel, nullptr);
    EXPECT_FALSE(view->game_page->findChildren<SettingsSection*>().isEmpty());

    // A settings page shown before its turn came has its rows at once.
    TempAppDir other_dir;
    Program other(other_dir.context, other_dir.boxes);
    other.window().show();
    ServerView* other_view = other.window().view();
    // No waiting between show() and this turn, so the rows have to be made by the turn itself.
    other_view->tabs->setCurrentWidget(other_view->game_page);
    const qsizetype rows_made = other_view->game_page->findChildren<SettingRow*>().size();
    EXPECT_GT(rows_made, 0);
    // The widgets found are as many as the page lists, so the page was built whole and not just
    // its first piece.
    EXPECT_EQ(rows_made, static_cast<qsizetype>(other_view->game_page->rows().size()));
}

TEST(MainWindow, OnlyALeftClickOnTheLinkOpensTheAddress) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    QList<QUrl> opened;
    // Replaces the opener, so the test collects addresses and starts no browser.
    window.credit_link->open_url = [&](const QUrl& url) { opened << url; };
    QTest::mouseClick(window.credit_link, Qt::RightButton);
    // A point near the row's corner, meant to fall beside the link: the row itself must not react.
    QTest::mouseClick(window.credit_row, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(window.credit_link, Qt::LeftButton);
    // Comparing the whole list also proves that one click opens the address just once.
    EXPECT_EQ(opened, QList<QUrl>{CREDIT_URL});
}

TEST(MainWindow, IconFileThatIsNotAnIconIsPassedOver) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/app.ico"), "this is not an icon");
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    // A widget without an icon of its own reports the application's, so either an empty icon or
    // that same one shows that nothing was taken from the bad file.
    EXPECT_TRUE(window.windowIcon().availableSizes().isEmpty() ||
                window.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
}

TEST(Log, DoesNothingBeforeThePanelExistsOrAfterItIsGone) {
    AppContext context;
    RecordingMessageBoxes boxes;
    // Nothing is attached to this bare context yet, so the line is dropped, not kept for later:
    // the panel below holds "seen" alone.
    context.log(QStringLiteral("lost"));
    {
        Program program(context, boxes);
        MainWindow& window = program.window();
        context.log(QStringLiteral("seen"));
        EXPECT_EQ(window.view()->log_panel->toPlainText(), QStringLiteral("seen\n"));
    }
    // The panel went with the program at the end of the block. The test passes if this call does
    // not reach for it.
    context.log(QStringLiteral("after the window closed"));
}

TEST(Log, AddsLinesExactlyAndAlwaysShowsTheEnd) {
    TempAppDir dir;
    AppContext& context = dir.context;
    Program program(context, dir.boxes);
    MainWindow& window = program.window();
    window.show();
    // An empty line still adds its newline, and a text with a line break inside gets just one more
    // at its end.
    context.log(QString());
    context.log(QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(window.view()->log_panel->toPlainText(), QStringLiteral("\n第一行\n第二行\n"));

    for (int i = 0; i < 100; ++i) context.log(QStringLiteral("line %1").arg(i));
    QScrollBar* bar = window.view()->log_panel->verticalScrollBar();
    // Scrolled to the top first, so the next line has to bring the view back down.
    bar->setValue(0);
    context.log(QStringLiteral("newest"));
    EXPECT_EQ(bar->value(), bar->maximum());
    // If all the text fitted, maximum and value would both be 0 and the check above would prove
    // nothing.
    EXPECT_GT(bar->maximum(), 0);
}

TEST(Log, TypingIntoThePanelChangesNothing) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    window.show();
    dir.context.log(QStringLiteral("kept"));
    window.view()->log_panel->setFocus();
    QTest::keyClicks(window.view()->log_panel, QStringLiteral("typed"));
    // Backspace is tried apart from letters because it would remove text instead of adding it.
    QTest::keyClick(window.view()->log_panel, Qt::Key_Backspace);
    EXPECT_EQ(window.view()->log_panel->toPlainText(), QStringLiteral("kept\n"));
}

TEST(MainWindow, ExtraHeightGoesToTheTabs) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int tabs = window.view()->tabs->height();
    const int log = window.view()->log_area->height();
    const int credit = window.credit_row->height();
    // The window starts 700 high, so 900 gives 200 more, all of which the tabs must take. The
    // width changes too, which must not alter the other heights.
    window.resize(900, 900);
    QTest::qWait(50);
    EXPECT_EQ(window.view()->tabs->height(), tabs + 200);
    EXPECT_EQ(window.view()->log_area->height(), log);
    EXPECT_EQ(window.credit_row->height(), credit);
}

TEST(MainWindow, StartUpTellsWhatConfigJsonCouldNotGive) {
    TempAppDir dir;
    // The closing brace is missing, so the file is not valid JSON and the defaults are used as a
    // whole.
    dir.write(QStringLiteral("utils/config.json"),
              "{\"session_name\": \"X\", \"server_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"");
    {
        Program program(dir.context, dir.boxes);
        MainWindow& window = program.window();
        // Only the start is compared, since the parser's reason follows it.
        EXPECT_TRUE(window.view()->log_panel->toPlainText().startsWith(QStringLiteral("无法读取配置文件，已使用默认配置：")));
    }
    // The same members, now closed properly and behind a UTF-8 byte order mark, which must not
    // count as an error.
    dir.write(QStringLiteral("utils/config.json"),
              "\xEF\xBB\xBF{\"session_name\": \"X\", \"server_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}");
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    // An exact match: the password is the only complaint, so the rest of the file was read.
    EXPECT_EQ(window.view()->log_panel->toPlainText(),
              QStringLiteral("服务器密码无法解密（可能来自其他 Windows 账户或电脑），请重新输入并保存配置\n"));
}

// The server is made before the window and looks around once the window's
// log panel is there: everything start-up finds reaches the operator, in order.
TEST(MainWindow, StartUpShowsTheConfigProblemsThenTheServerFoundRunningThenTheServerCopysDifferences) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              "{\"server_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}");
    // The local copy says False and the server's file says True, which gives the one difference
    // named in the last expected line.
    dir.write(QStringLiteral("utils/GameUserSettings.ini"), "[ServerSettings]\nServerPVE=False\n");
    dir.write(QStringLiteral("steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame/Saved/"
                             "Config/WindowsServer/GameUserSettings.ini"),
              "[ServerSettings]\nServerPVE=True\n");
    // Has to run before Program is constructed, because start-up is when a running server is
    // looked for; its PID goes into the expected text.
    LeftRunning server(dir.context.paths.server_exe);
    ASSERT_GT(server.pid(), 0);

    Program program(dir.context, dir.boxes);
    EXPECT_EQ(program.window().view()->log_panel->toPlainText(),
              QStringLiteral("服务器密码无法解密（可能来自其他 Windows 账户或电脑），请重新输入并保存配置\n"
                             "检测到正在运行的服务器 (PID: %1)\n"
                             "服务器配置中的 GameUserSettings.ini 有 1 个配置项与本地副本不同：ServerPVE\n")
                  .arg(server.pid()));
    // TempAppDir's own collector got none of these lines: they went to the panel.
    EXPECT_TRUE(dir.log_lines.isEmpty());
}

}  // namespace
