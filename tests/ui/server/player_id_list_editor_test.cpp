// The editors of the server's player lists, opened from the server tab as
// the window builds it, over the fake server where one runs.
#include "ui/server/player_id_list_editor.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/server/online_players.h"
#include "core/servers/server.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "support/fake_program.h"
#include "support/file_size_limit.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "ui/server/server_page.h"
#include "ui/server/server_tab.h"
#include "ui/named_child.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

const QString ID_A = QStringLiteral("0002a1b2c3d4e5f60718293a4b5c6d7e");
const QString ID_B = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
const QString ID_C = QStringLiteral("9f8e7d6c5b4a39281706f5e4d3c2b1a0");

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The server tab over a server in a temporary application folder, as the window builds it.
struct Page {
    TempAppDir dir;
    SteamcmdLock steamcmd;
    std::unique_ptr<Server> server;
    std::unique_ptr<QWidget> page;
    ServerTab* tab = nullptr;

    Page() {
        server = std::make_unique<Server>(dir.context, dir.context.paths, steamcmd);
        page = std::make_unique<QWidget>();
        tab = build_server_tab(*server, dir.boxes, page.get());
        page->show();
    }
    ~Page() {
        if (!server->supervisor().server_running()) return;
        named<QPushButton>(tab, "stop_button")->click();
        (void)QTest::qWaitFor([&] { return !server->supervisor().server_running(); }, 20000);
    }
    const PathTable& paths() const { return dir.context.paths; }
    PlayerIdListEditor* editor() const { return tab->findChild<PlayerIdListEditor*>(); }
    // Presses the list's button and waits for its editor (or a box saying why there is none).
    PlayerIdListEditor* open(QPushButton* button) {
        const std::size_t boxes = dir.boxes.shown.size();
        button->click();
        (void)QTest::qWaitFor([&] { return editor() != nullptr || dir.boxes.shown.size() > boxes; }, 10000);
        return editor();
    }
    // Presses "保存" and waits for the box that tells how it went.
    const RecordingMessageBoxes::Box* save(PlayerIdListEditor* editor) {
        const std::size_t boxes = dir.boxes.shown.size();
        editor->findChild<QPushButton*>(QStringLiteral("save_ids_button"))->click();
        if (!QTest::qWaitFor([&] { return dir.boxes.shown.size() > boxes; }, 10000)) return nullptr;
        return &dir.boxes.shown.back();
    }
};

QPlainTextEdit* ids_edit(PlayerIdListEditor* editor) {
    return editor->findChild<QPlainTextEdit*>(QStringLiteral("player_ids_edit"));
}

// The admin list as its file holds it, notes and all; a bad line is told
// by its number and the editor stays with what was typed; a good list is
// saved keeping every byte the operator did not change.
TEST(PlayerIdListEditor, TheAdminListIsCheckedAndSavedAsWritten) {
    Page w;
    const QByteArray file = "# 管理员\r\n" + ID_A.toUtf8() + " # 老王\u00A0（主号）\r\n\r\n";
    w.dir.write(w.paths().admin_list_file, file);

    PlayerIdListEditor* editor = w.open(named<QPushButton>(w.tab, "admins_button"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor->windowTitle(), u("管理员列表"));
    EXPECT_EQ(editor->text(), u("# 管理员\n") + ID_A + u(" # 老王\u00A0（主号）\n\n"));
    EXPECT_TRUE(editor->findChild<QLabel*>()->text().contains(u("32 位十六进制")));
    EXPECT_EQ(editor->findChild<QPushButton*>(QStringLiteral("save_ids_button"))->text(), u("保存"));
    EXPECT_TRUE(w.dir.boxes.shown.empty());

    // Typed at the end: the third line is blank, the fourth bad.
    QPlainTextEdit* edit = ids_edit(editor);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, ID_B.chopped(1));
    const QString typed = editor->text();
    const auto* box = w.save(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, Kind::Error);
    EXPECT_EQ(box->title, u("错误"));
    EXPECT_EQ(box->text, u("无效的玩家ID：第 4 行"));
    QTest::qWait(50);
    EXPECT_EQ(w.editor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), typed);
    EXPECT_EQ(w.dir.read(w.paths().admin_list_file), file);

    edit->insertPlainText(ID_B.right(1) + u(" # 新管理员"));
    box = w.save(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, Kind::Information);
    EXPECT_EQ(box->title, u("提示"));
    EXPECT_EQ(box->text, u("管理员列表已保存，将在服务器下次启动时生效"));
    EXPECT_EQ(w.dir.read(w.paths().admin_list_file), file + ID_B.toUtf8() + " # 新管理员");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.editor() == nullptr; }));
    EXPECT_TRUE(w.dir.log_lines.isEmpty());
}

// Saved while the server runs, the whitelist's change reaches it at once:
// those added may join, those removed may not, each command and its answer
// in the log. Saved while it is stopped, the server reads the file as it starts.
TEST(PlayerIdListEditor, TheWhitelistSavedWhileTheServerRunsLetsTheAddedInAndTheRemovedOut) {
    Page w;
    install_fake_server(w.paths().server_exe);
    w.dir.write(w.paths().whitelist_file, (ID_A + u("\r\n") + ID_B + u(" # 老朋友\r\n")).toUtf8());

    PlayerIdListEditor* editor = w.open(named<QPushButton>(w.tab, "whitelist_button"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), u("白名单"));
    ids_edit(editor)->setPlainText(ID_A + u("\n") + ID_B + u(" # 老朋友\n# 周末来\n") + ID_C + u("\n"));
    const auto* box = w.save(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, Kind::Information);
    EXPECT_EQ(box->text, u("白名单已保存"));
    EXPECT_EQ(w.dir.read(w.paths().whitelist_file),
              (ID_A + u("\r\n") + ID_B + u(" # 老朋友\r\n# 周末来\r\n") + ID_C + u("\r\n")).toUtf8());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.editor() == nullptr; }));
    EXPECT_TRUE(w.dir.log_lines.isEmpty()) << "nothing sent to a server that is not running";

    named<QSpinBox>(w.tab, "rcon_port_entry")->setValue(free_tcp_port());
    named<QLineEdit>(w.tab, "admin_password_entry")->setText(QStringLiteral("s3cret"));
    named<QPushButton>(w.tab, "start_button")->click();
    ASSERT_TRUE(wait_for_fake_runs(w.paths().server_exe, 1));
    ASSERT_TRUE(w.server->supervisor().server_running());
    // Ready, and asked who is on, before the operator saves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.server->players().count().has_value(); }, 20000));
    w.dir.log_lines.clear();
    const auto sent = [&] {
        QStringList commands = fake_server_commands(w.paths().server_exe);
        commands.removeAll(u("ListPlayers"));
        return commands;
    };

    editor = w.open(named<QPushButton>(w.tab, "whitelist_button"));
    ASSERT_NE(editor, nullptr);
    const QString d = QStringLiteral("dddddddddddddddddddddddddddddddd");
    // C written in capitals is the player it was.
    ids_edit(editor)->setPlainText(ID_B + u(" # 老朋友\n# 周末来\n") + ID_C.toUpper() + u("\n") + d);
    box = w.save(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, u("白名单已保存"));
    const QStringList commands = {u("cheat AllowPlayerToJoinNoCheck ") + d,
                                  u("cheat DisallowPlayerToJoinNoCheck ") + ID_A};
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sent().size() >= 2; }, 10000));
    EXPECT_EQ(sent(), commands);
    // As the console logs commands: each as it goes, the answers as they come.
    const QString answer = u("Server received, But no response!!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.dir.log_lines.count(answer) >= 2; }, 10000));
    const qsizetype first = w.dir.log_lines.indexOf(u("> ") + commands[0]);
    ASSERT_GE(first, 0) << w.dir.log_lines.join(u'\n').toStdString();
    EXPECT_EQ(w.dir.log_lines.mid(first, 4),
              (QStringList{u("> ") + commands[0], u("> ") + commands[1], answer, answer}));
}

// The server adds to its whitelist itself while the editor is open: the
// operator's addition joins what it added, and only the operator's change
// reaches the server. Where both changed one ID's line the operator chooses,
// or cancels and nothing is written.
TEST(PlayerIdListEditor, AWhitelistChangedWhileOpenKeepsWhatItGainedAndSendsOnlyTheOperatorsChange) {
    Page w;
    install_fake_server(w.paths().server_exe);
    const QString file = w.paths().whitelist_file;
    w.dir.write(file, ID_A.toUtf8() + "\r\n");
    named<QSpinBox>(w.tab, "rcon_port_entry")->setValue(free_tcp_port());
    named<QLineEdit>(w.tab, "admin_password_entry")->setText(QStringLiteral("s3cret"));
    named<QPushButton>(w.tab, "start_button")->click();
    ASSERT_TRUE(wait_for_fake_runs(w.paths().server_exe, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.server->players().count().has_value(); }, 20000));

    PlayerIdListEditor* editor = w.open(named<QPushButton>(w.tab, "whitelist_button"));
    ASSERT_NE(editor, nullptr);
    w.dir.write(file, ID_A.toUtf8() + "\r\n" + ID_B.toUtf8() + "\r\n");
    QPlainTextEdit* edit = ids_edit(editor);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, ID_C);
    w.dir.log_lines.clear();
    const auto* box = w.save(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, Kind::Information);
    EXPECT_EQ(box->text, u("白名单已保存"));
    EXPECT_EQ(w.dir.read(file), ID_A.toUtf8() + "\r\n" + ID_B.toUtf8() + "\r\n" + ID_C.toUtf8());
    // Sent as the save ends, each logged as it goes.
    EXPECT_EQ(w.dir.log_lines.filter(u("> cheat")),
              QStringList{u("> cheat AllowPlayerToJoinNoCheck ") + ID_C});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.editor() == nullptr; }));

    editor = w.open(named<QPushButton>(w.tab, "whitelist_button"));
    ASSERT_NE(editor, nullptr);
    const QByteArray by_hand = ID_A.toUtf8() + " # 他的\r\n" + ID_B.toUtf8() + "\r\n";
    w.dir.write(file, by_hand);
    ids_edit(editor)->setPlainText(ID_A + u(" # 我的\n") + ID_B + u("\n") + ID_C);
    box = w.save(editor);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->kind, Kind::Choice);
    EXPECT_EQ(box->title, u("白名单"));
    EXPECT_EQ(box->text, u("白名单文件在打开后被改动过，以下玩家ID的行在这里和文件中都有改动：\n") + ID_A +
                             u("\n保留哪一边的内容？"));
    EXPECT_EQ(w.dir.boxes.offered_items.back(), (QStringList{u("保留我的修改"), u("保留文件中的内容")}));
    QTest::qWait(50);
    EXPECT_EQ(w.editor(), editor) << "cancelled: the editor stays";
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("save_ids_button"))->isEnabled());
    EXPECT_EQ(w.dir.read(file), by_hand);

    w.dir.boxes.choices = {0};
    box = w.save(editor);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->kind, Kind::Choice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.dir.boxes.shown.back().kind == Kind::Information; }, 10000));
    // C was taken out of the file meanwhile: it stays out.
    EXPECT_EQ(w.dir.read(file), ID_A.toUtf8() + " # 我的\r\n" + ID_B.toUtf8() + "\r\n");
}

// A file the tool cannot read whole opens no editor that could save over it.
TEST(PlayerIdListEditor, AFileThatCannotBeReadIsToldAndOpensNoEditor) {
    Page w;
    const QByteArray file = ID_A.toUtf8() + " # \xC0\x80\r\n";
    w.dir.write(w.paths().whitelist_file, file);
    EXPECT_EQ(w.open(named<QPushButton>(w.tab, "whitelist_button")), nullptr);
    ASSERT_EQ(w.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(w.dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(w.dir.boxes.shown[0].title, u("错误"));
    EXPECT_EQ(w.dir.boxes.shown[0].text, u("读取白名单失败：文件不是有效的 UTF-8 文本"));
    EXPECT_EQ(w.dir.read(w.paths().whitelist_file), file);

    // The button works again afterwards.
    w.dir.write(w.paths().whitelist_file, ID_A.toUtf8());
    PlayerIdListEditor* editor = w.open(named<QPushButton>(w.tab, "whitelist_button"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), ID_A);
}

TEST(PlayerIdListEditor, AWriteThatFailsIsToldAndTheEditorKeepsTheText) {
    if (!FileSizeLimit::supported()) GTEST_SKIP() << "no way to make a write fail part-way on this system";
    Page w;
    const QByteArray file = ID_A.toUtf8() + "\r\n";
    w.dir.write(w.paths().admin_list_file, file);
    PlayerIdListEditor* editor = w.open(named<QPushButton>(w.tab, "admins_button"));
    ASSERT_NE(editor, nullptr);
    QString text;
    for (int i = 0; i < 400; ++i) text += ID_B + u(" # 一位很久以前的管理员\n");
    ids_edit(editor)->setPlainText(text);
    const RecordingMessageBoxes::Box* box = nullptr;
    {
        const FileSizeLimit limit(4096);
        box = w.save(editor);
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, Kind::Error);
    EXPECT_EQ(box->text, u("保存管理员列表失败：File too large"));
    EXPECT_EQ(w.dir.read(w.paths().admin_list_file), file);
    QTest::qWait(50);
    ASSERT_EQ(w.editor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), text);
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("save_ids_button"))->isEnabled());
}

}  // namespace
