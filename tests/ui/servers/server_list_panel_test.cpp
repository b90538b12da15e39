// The server list of the window, as the operator uses it: rows with each
// server's state, adding, copying, renaming and taking servers off the list
// through the boxes, starting and stopping all, and closing with several running.
#include "ui/servers/server_list_panel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server_list.h"
#include "platform/child_process.h"
#include "platform/process_search.h"
#include "support/fake_program.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/server/server_tab.h"
#include "ui/server/server_view.h"
#include "ui/named_child.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// Reads the texts the list widget itself holds, in list order, so a comparison covers the order of
// servers as well as the "name - state" wording. For a stopped server named 焦土 the entry is "焦土 -
// 已停止".
QStringList rows(const MainWindow& window) {
    QStringList texts;
    for (int row = 0; row < window.server_list->list->count(); ++row)
        texts << window.server_list->list->item(row)->text();
    return texts;
}

// Writes straight to the server's config store, with no entry field or message box involved, so a
// test can prepare a server that is not selected in the window.
void set_fields(Server& server, std::initializer_list<std::pair<ConfigKey, QString>> fields) {
    for (const auto& [key, text] : fields) server.config_store().set_text(key, text);
}

// The fake server that saves and exits over RCON, at this server's executable.
void install_rcon_server(Server& server, const QString& save_ms = QStringLiteral("0")) {
    // The short exit delay keeps stops quick. A caller passes a longer save_ms when it needs the
    // server to stay in its saving state while the test acts.
    install_fake_server(server.paths().server_exe, {{QStringLiteral("exit_ms"), QStringLiteral("50")},
                                                    {QStringLiteral("save_ms"), save_ms}});
    // Each call asks for a free port of its own, because the tests run two of these servers at the
    // same time and each must be reached over RCON separately.
    set_fields(server, {{ConfigKey::RconPort, QString::number(free_tcp_port())},
                        {ConfigKey::AdminPassword, QStringLiteral("admin pw")}});
}

// The fake servers are separate processes that closing the window does not stop, so a test has to
// end them itself. They are found by executable path, which also catches a process that no
// supervisor follows any more.
void end_left_running(const QString& exe) {
    for (const auto pid : platform::find_processes(QDir::toNativeSeparators(exe).toStdString()))
        if (auto opened = platform::ChildProcess::open(pid); opened.process) {
            // A process that ended between the search and the open gives no handle and is skipped.
            // The wait after the kill lets the process be gone before the test goes on, for at
            // most ten seconds each.
            opened.process->kill();
            opened.process->wait_for(std::chrono::seconds(10));
        }
}

TEST(ServerListPanel, RowsShowEachServerAndSelectingOneShowsItsOwnTabsAndLog) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/servers.json"),
              R"({"servers": [{"folder": ".", "name": "孤岛"}, {"folder": "servers/2", "name": "焦土"}]})");
    // Only the second server's configuration is unreadable, and it is written before Program is
    // constructed, so the error comes up during start-up and must land in that server's log alone.
    dir.write(QStringLiteral("servers/2/utils/config.json"), "{ damaged");
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    window.show();
    // Ten characters cover the name, the space and the "v"; the version after them is left out so
    // that a new version does not break the test.
    EXPECT_EQ(window.windowTitle().left(10), QStringLiteral("Quorvane v"));
    EXPECT_EQ(window.server_list->title(), QStringLiteral("服务器列表"));
    EXPECT_EQ(rows(window), (QStringList{QStringLiteral("孤岛 - 已停止"), QStringLiteral("焦土 - 已停止")}));
    for (const QPushButton* button : {window.server_list->add_button, window.server_list->copy_button,
                                      window.server_list->rename_button, window.server_list->delete_button,
                                      window.server_list->start_all_button, window.server_list->stop_all_button})
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
    // Addresses are compared, not names: the window must hand out the very Server object that the
    // list owns.
    EXPECT_EQ(&window.selected_server(), &program.servers().at(0));
    EXPECT_TRUE(window.view()->log_panel->toPlainText().isEmpty());

    window.server_list->list->setCurrentRow(1);
    Server& second = program.servers().at(1);
    ASSERT_EQ(&window.selected_server(), &second);
    EXPECT_EQ(window.view()->tabs->count(), 6);
    // Its own log, with what its own start-up found.
    EXPECT_TRUE(window.view()->log_panel->toPlainText().startsWith(QStringLiteral("无法读取配置文件")));
    // The maintenance tab may still be null right after the selection. Waiting runs the event
    // loop, which gives the view the chance to create it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.view()->maintenance_tab != nullptr; }, 5000));
    // The first server's log is checked again at the end, after the second view has been shown and
    // filled, to prove that the message did not reach both.
    EXPECT_TRUE(window.view_of(program.servers().at(0))->log_panel->toPlainText().isEmpty());
}

TEST(ServerListPanel, AddCopyRenameAndTakeOffTheListThroughTheBoxes) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    ServerListPanel& panel = *window.server_list;

    // Answers are queued before the click, because the box is shown and answered within click()
    // and the checks follow directly.
    dir.boxes.texts = {QStringLiteral("焦土")};
    panel.add_button->click();
    // An ASSERT, since the next lines index shown[0] and must not run on an empty record.
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::TextInput);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("新服务器名称"));
    EXPECT_EQ(dir.boxes.initial_texts.back(), QStringLiteral("服务器 2"));
    EXPECT_EQ(rows(window), (QStringList{QStringLiteral("服务器 1 - 已停止"), QStringLiteral("焦土 - 已停止")}));
    EXPECT_EQ(window.selected_server().name(), QStringLiteral("焦土"));
    // A new server gets ports that do not collide with those in the list: 7779 here, then 7781 for
    // the copy below, two further on.
    EXPECT_EQ(window.selected_server().config_store().text(ConfigKey::Port), QStringLiteral("7779"));

    // Copying acts on the selected server, which is the one just added. The new name is built from
    // the old one plus " 副本", and the copy becomes the selection.
    panel.copy_button->click();
    EXPECT_EQ(window.selected_server().name(), QStringLiteral("焦土 副本"));
    EXPECT_EQ(window.selected_server().config_store().text(ConfigKey::Port), QStringLiteral("7781"));

    // A name another server has is refused and changes nothing.
    dir.boxes.texts = {QStringLiteral("焦土")};
    panel.rename_button->click();
    // The rename box opens with the current name. The refusal comes as a second box after it,
    // which is why the warning is the last one shown.
    EXPECT_EQ(dir.boxes.initial_texts.back(), QStringLiteral("焦土 副本"));
    EXPECT_EQ(dir.boxes.shown.back().kind, Kind::Warning);
    EXPECT_EQ(dir.boxes.shown.back().text, QStringLiteral("已有名为 焦土 的服务器"));
    dir.boxes.texts = {QStringLiteral("仙境")};
    panel.rename_button->click();
    EXPECT_EQ(rows(window).last(), QStringLiteral("仙境 - 已停止"));

    // Asked first; 否 keeps it, 是 takes it off the list and deletes nothing.
    const QString folder = window.selected_server().paths().server_root;
    // One answer is used per question, so the first click gets the no and the second the yes. The
    // folder is noted beforehand because selected_server() is a different server once this one is
    // off the list.
    dir.boxes.answers = {false, true};
    panel.delete_button->click();
    EXPECT_EQ(dir.boxes.shown.back().text, QStringLiteral("确定要从列表中删除服务器 仙境 吗？它的文件夹不会被删除。"));
    EXPECT_EQ(rows(window).size(), 3);
    panel.delete_button->click();
    EXPECT_EQ(rows(window), (QStringList{QStringLiteral("服务器 1 - 已停止"), QStringLiteral("焦土 - 已停止")}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/utils/config.json")));
    // The removed server was the selected one, so another view must have taken its place.
    EXPECT_NE(window.view(), nullptr);
}

TEST(ServerListPanel, JoiningAClusterOffersTheOtherServersOfTheList) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    // Added through the list directly, which needs no box answers and leaves the record of boxes
    // to the cluster step.
    program.servers().add(QStringLiteral("焦土"));
    program.servers().add(QStringLiteral("仙境"));
    window.select(program.servers().at(0));
    named<QPushButton>(window.view()->server_tab, "create_cluster_button")->click();
    const QString id = named<QLineEdit>(window.view()->server_tab, "cluster_id_entry")->text();
    ASSERT_FALSE(id.isEmpty());

    window.select(program.servers().at(2));
    // The choice is an index into the items offered, not into the server list. Of three servers
    // the joining one is left out and 焦土 has no cluster, so index 0 is 服务器 1.
    dir.boxes.choices = {0};
    named<QPushButton>(window.view()->server_tab, "join_cluster_button")->click();
    ASSERT_EQ(dir.boxes.offered_items.size(), 1u);
    EXPECT_EQ(dir.boxes.offered_items[0], QStringList{QStringLiteral("服务器 1")}) << "焦土 has no cluster";
    // Joining has to take over both the id and the directory; servers that share only one of them
    // would not be in the same cluster.
    EXPECT_EQ(program.servers().at(2).config_store().text(ConfigKey::ClusterId), id);
    EXPECT_EQ(program.servers().at(2).config_store().text(ConfigKey::ClusterDir),
              QDir::toNativeSeparators(dir.path(QStringLiteral("cluster"))));
}

TEST(ServerListPanel, StartAllStopAllAndTheCloseQuestionForSeveral) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    ServerList& servers = program.servers();
    servers.add(QStringLiteral("焦土"));
    Server& first = servers.at(0);
    Server& second = servers.at(1);
    install_rcon_server(first);
    install_rcon_server(second);
    window.show();

    window.server_list->start_all_button->click();
    // The count of running rows is polled because the servers start one after the other. On a
    // timeout the message prints the rows, showing which server did not get there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(window).filter(QStringLiteral("运行中")).size() == 2; }, 20000))
        << rows(window).join(u'|').toStdString();
    EXPECT_TRUE(window.view()->log_panel->toPlainText().contains(QStringLiteral("正在依次启动 2 台服务器")));
    // The row shows what the supervisor believes; the fake program's own record of runs confirms
    // that each executable was really started once.
    EXPECT_TRUE(wait_for_fake_runs(first.paths().server_exe, 1));
    EXPECT_TRUE(wait_for_fake_runs(second.paths().server_exe, 1));

    // One question for both; closing leaves them running.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(dir.boxes.shown.back().text,
              QStringLiteral("有 2 台服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));

    window.server_list->stop_all_button->click();
    // The summary line is waited for first, so the states and commands below are read after both
    // stops are over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.view()->log_panel->toPlainText().contains(QStringLiteral("已停止 2 台服务器")); }, 30000))
        << window.view()->log_panel->toPlainText().toStdString();
    for (Server* server : {&first, &second}) {
        EXPECT_EQ(server->supervisor().state(), ServerState::Stopped);
        // Besides the questions whether it is up and who is on, a save and the exit.
        QStringList commands = fake_server_commands(server->paths().server_exe);
        // How often ListPlayers is sent depends on timing, so it is removed before the exact
        // comparison. What is left must be one save followed by one exit, in that order.
        commands.removeAll(QStringLiteral("ListPlayers"));
        EXPECT_EQ(commands, (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit")}));
        end_left_running(server->paths().server_exe);
    }
    // With both servers stopped the close goes through, although no answer was queued for a
    // question.
    EXPECT_TRUE(window.close());
}

// "全部启动" while the servers are still stopping: each starts again once its
// stop is over, and the log says so; only when every server truly runs is
// that what the box says.
TEST(ServerListPanel, StartAllWhileServersStopStartsThemOnceStopped) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    ServerList& servers = program.servers();
    servers.add(QStringLiteral("焦土"));
    Server& first = servers.at(0);
    Server& second = servers.at(1);
    install_rcon_server(first);
    install_rcon_server(second);
    window.show();
    const auto running = [&] { return rows(window).filter(QStringLiteral("运行中")).size(); };
    window.server_list->start_all_button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running() == 2; }, 20000))
        << rows(window).join(u'|').toStdString();
    // Cleared so that the single box counted next can only come from the second click.
    dir.boxes.shown.clear();
    window.server_list->start_all_button->click();
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("所有服务器都已在运行"));

    dir.boxes.shown.clear();
    window.server_list->stop_all_button->click();
    // Checked without running the event loop in between: the click itself puts both servers into
    // Saving, so the start request below is sure to arrive during the stop.
    ASSERT_EQ(first.supervisor().state(), ServerState::Saving);
    ASSERT_EQ(second.supervisor().state(), ServerState::Saving);
    window.server_list->start_all_button->click();
    EXPECT_TRUE(dir.boxes.shown.empty());
    const QString log = window.view()->log_panel->toPlainText();
    // Searched as one string with the line break inside, so the two lines must follow each other
    // directly and in list order.
    EXPECT_TRUE(log.contains(QStringLiteral("服务器 1 正在停止，停止后将启动\n焦土 正在停止，停止后将启动")))
        << log.toStdString();
    // Two runs are the first start plus the one after the stop. Waiting for them before looking at
    // the rows keeps the row check from passing on the first run.
    EXPECT_TRUE(wait_for_fake_runs(first.paths().server_exe, 2, 30000));
    EXPECT_TRUE(wait_for_fake_runs(second.paths().server_exe, 2, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return running() == 2; }, 20000))
        << rows(window).join(u'|').toStdString();
    EXPECT_TRUE(dir.boxes.shown.empty()) << "no start was refused";

    window.server_list->stop_all_button->click();
    // Both supervisors must be at rest before the processes are ended, so that the clean-up does
    // not cut into a stop that is still going on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.supervisor().at_rest() && second.supervisor().at_rest(); },
                                30000));
    for (Server* server : {&first, &second}) end_left_running(server->paths().server_exe);
}

// Closing during two restarts asks about each; a "否" to the second leaves
// the first's restart as it was, and only once both are answered "是" is
// either called off.
TEST(ServerListPanel, ANoToAnyCloseQuestionLeavesEveryServerAsItWas) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    ServerList& servers = program.servers();
    servers.add(QStringLiteral("焦土"));
    Server& first = servers.at(0);
    Server& second = servers.at(1);
    // The saves take long enough for the questions to be asked while they run.
    install_rcon_server(first, QStringLiteral("2000"));
    install_rcon_server(second, QStringLiteral("2000"));
    window.show();
    window.server_list->start_all_button->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rows(window).filter(QStringLiteral("运行中")).size() == 2; }, 20000))
        << rows(window).join(u'|').toStdString();

    for (Server* server : {&first, &second}) {
        server->operations().restart();
        ASSERT_EQ(server->supervisor().state(), ServerState::Saving);
        // follow_up() names what comes after the stop. It is the value the close questions may
        // clear, so it has to be set before the first close.
        ASSERT_EQ(server->supervisor().follow_up(), QStringLiteral("重启"));
    }
    const QString question = QStringLiteral(
        "服务器正在停止，之后将重启服务器。关闭 Quorvane "
        "会取消这次重启，服务器停止后将保持停止。确定要关闭吗？");
    dir.boxes.shown.clear();
    // The yes goes to the first server's question and the no to the second's. This order matters:
    // with the no first, a restart called off too early would go unnoticed.
    dir.boxes.answers = {true, false};
    EXPECT_FALSE(window.close());
    ASSERT_EQ(dir.boxes.shown.size(), 2u);
    EXPECT_EQ(dir.boxes.shown[0].text, question);
    EXPECT_EQ(dir.boxes.shown[1].text, question);
    EXPECT_FALSE(window.waiting_for_stop());
    EXPECT_EQ(first.supervisor().follow_up(), QStringLiteral("重启"));
    EXPECT_EQ(second.supervisor().follow_up(), QStringLiteral("重启"));
    EXPECT_FALSE(window.view()->log_panel->toPlainText().contains(QStringLiteral("停止后 Quorvane 将关闭")));

    // The earlier yes is not remembered. A new attempt to close asks about both servers again and
    // so needs two answers.
    dir.boxes.answers = {true, true};
    // close() returns false even after two yes answers, because the servers are still saving. The
    // window stays open, waits for the stops and then closes by itself, which the wait for
    // isVisible() below observes.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.waiting_for_stop());
    EXPECT_TRUE(first.supervisor().follow_up().isEmpty());
    EXPECT_TRUE(second.supervisor().follow_up().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
    for (Server* server : {&first, &second}) {
        // The one run is from the start of all servers; a restart that was not called off would
        // have made it two.
        EXPECT_EQ(fake_program_runs(server->paths().server_exe).size(), 1u) << "not started again";
        end_left_running(server->paths().server_exe);
    }
}

TEST(ServerListPanel, TheListsWidthAndTheSelectedServerAreThereAgainAtTheNextStart) {
    TempAppDir dir;
    {
        // The inner scope destroys the first Program before the second is built on the same
        // directory, so the width and selection can only come back from what was saved there.
        Program program(dir.context, dir.boxes);
        MainWindow& window = program.window();
        program.servers().add(QStringLiteral("焦土"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);  // the list at its first width
        window.server_list->list->setCurrentRow(1);
        window.resize(1400, 700);
        QTest::qWait(20);
        // 260 is the width of the list and the value looked for after the second start.
        window.splitter->setSizes({260, 1100});
        // Qt emits splitterMoved for a dragged handle but not for setSizes(), so the signal is
        // sent by hand to make the new width count as the operator's. The 1 is the index of the
        // handle between the two parts.
        emit window.splitter->splitterMoved(260, 1);
        EXPECT_TRUE(window.close());
    }
    Program program(dir.context, dir.boxes);
    // Resized to the same width as in the first run before it is shown, so that the splitter
    // shares out the same space and 260 can be compared exactly.
    program.window().resize(1400, 700);
    program.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program.window()));
    EXPECT_EQ(program.window().selected_server().name(), QStringLiteral("焦土"));
    // The width is polled, as layout may settle only after the window is exposed. value(0) gives 0
    // rather than failing if the splitter has no sizes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.window().splitter->sizes().value(0) == 260; }, 2000))
        << program.window().splitter->sizes().value(0);
}

}  // namespace
