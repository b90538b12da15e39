// The players list over a real server object whose server is the fake that
// speaks RCON: its ListPlayers answer is a file the test writes, and the
// commands the buttons send are read back from what the fake recorded.
#include "ui/server/online_players_panel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/config/config_store.h"
#include "core/server/online_players.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "platform/child_process.h"
#include "platform/process_search.h"
#include "support/fake_program.h"
#include "support/manual_clock.h"
#include "support/temp_app_dir.h"
#include "ui/server/server_view.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;

// Three distinct IDs of 32 hexadecimal digits each. The last one serves both the player with the
// long name and Carol.
const QString ALICE_ID = QStringLiteral("0002a1b2c3d4e5f60718293a4b5c6d7e");
const QString BOB_ID = QStringLiteral("0002ffeeddccbbaa9988776655443322");
const QString LONG_ID = QStringLiteral("00020000000000000000000000000003");

// Sets the clock while the server's constructor arguments are being worked out, so the server is
// built with the test's clock already in its context. The context keeps a pointer, so the clock
// has to outlive it.
AppContext& with_clock(TempAppDir& dir, Clock& clock) {
    dir.context.clock = &clock;
    return dir.context;
}

// A server whose fake answers ListPlayers with the text of players.txt, started and ready.
struct Online {
    Online() : server(with_clock(dir, clock), dir.context.paths, steamcmd) {}
    ~Online() {
        // The fake runs until it is told to exit: it ends with the test.
        for (const auto pid : platform::find_processes(QDir::toNativeSeparators(exe()).toStdString()))
            if (auto opened = platform::ChildProcess::open(pid); opened.process) {
                opened.process->kill();
                // This body runs before the members are destroyed. Waiting for the process to end
                // means that its program is no longer running when the temp folder goes.
                opened.process->wait_for(10s);
            }
    }

    const QString& exe() const { return dir.context.paths.server_exe; }
    // Can be called at any time: the fake gives the new text at the next ListPlayers it is asked,
    // so a test changes the answer first and then causes the ask.
    void answer_players(const QString& answer) const {
        dir.write(QStringLiteral("players.txt"), answer.toUtf8());
    }
    // Installs the fake, sets up RCON and starts the server, in that order, since the start needs
    // both the program and the settings. It returns void because ASSERT_TRUE can be used in no
    // other kind of function.
    void start() {
        install_fake_server(exe(), {{QStringLiteral("players_file"), dir.path(QStringLiteral("players.txt"))},
                                    {QStringLiteral("ready_ms"), QStringLiteral("0")}});
        // Changes two values in a copy of all the texts and hands the whole back, so the other
        // settings stay as they were.
        ConfigTexts config = server.config_store().texts();
        // A port that is free now keeps the test from meeting another server on a fixed one.
        config.set(ConfigKey::RconPort, QString::number(free_tcp_port()));
        config.set(ConfigKey::AdminPassword, QStringLiteral("admin pw"));
        server.config_store().set_texts(config);
        server.operations().start();
        ASSERT_TRUE(clock.run_until([&] { return server.supervisor().server_ready(); }, 2min));
    }
    OnlinePlayers& players() { return server.players(); }
    // Until the list holds `count` players (it is asked again at least every minute).
    bool wait_for_players(std::size_t count) {
        // Compares the number of players and nothing else. A list that changes its players but not
        // its length satisfies this at once, so such a change needs a wait on the content.
        return clock.run_until([&] { return players().players().size() == count; }, 3min);
    }
    // Adds to the server's log as the running server would. A failed write ends the test program,
    // as the tests that rely on the line could otherwise just time out.
    void append_to_log(const QString& text) const {
        QFile log(dir.context.paths.server_log_file);
        if (!log.open(QIODevice::Append) || log.write(text.toUtf8()) < 0) qFatal("cannot append to the log");
    }
    // Commands other than the list's own asks.
    QStringList commands() const {
        // How often the list is asked depends on how long the clock ran, so those commands are
        // taken out. What remains has a fixed order and count that the tests can compare.
        QStringList sent = fake_server_commands(exe());
        sent.removeAll(QStringLiteral("ListPlayers"));
        return sent;
    }

    // Declared in the order of need: the server's constructor uses the clock, the folder and the
    // lock. Destruction goes the other way, so the server is gone before any of them.
    ManualClock clock;
    TempAppDir dir;
    SteamcmdLock steamcmd;
    Server server;
};

// Reads the texts of one row from left to right. The row must exist and have an item in each
// column, so callers check rowCount first.
QStringList row(const QTableWidget* table, int r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
    return cells;
}

TEST(OnlinePlayersPanel, ListsThePlayersTheServerAnswersWithWhenTheyCameOnline) {
    Online s;
    // The second name has a comma of its own, so the ID has to be taken from after the last comma:
    // "Bob, with a comma" stays whole.
    s.answer_players(QStringLiteral("0. 玩家一, %1\n1. Bob, with a comma, %2\n").arg(ALICE_ID, BOB_ID));
    // The panel is built before the server starts, so it begins empty and has to fill itself when
    // the list changes.
    OnlinePlayersPanel panel(s.players(), s.clock, s.dir.boxes);
    EXPECT_EQ(panel.title(), QStringLiteral("在线玩家"));
    EXPECT_EQ(panel.table->objectName(), QStringLiteral("online_players_table"));
    ASSERT_EQ(panel.table->columnCount(), 3);
    EXPECT_EQ(panel.table->horizontalHeaderItem(0)->text(), QStringLiteral("名称"));
    EXPECT_EQ(panel.table->horizontalHeaderItem(1)->text(), QStringLiteral("玩家ID"));
    EXPECT_EQ(panel.table->horizontalHeaderItem(2)->text(), QStringLiteral("上线时间"));
    EXPECT_EQ(panel.table->rowCount(), 0);

    s.start();
    ASSERT_TRUE(s.wait_for_players(2));
    // Both players came with the same answer, so the time of the first one is expected in both
    // rows.
    const QString since = QDateTime::fromMSecsSinceEpoch(s.players().players()[0].online_since_ms)
                              .toString(QStringLiteral("HH:mm:ss"));
    ASSERT_EQ(panel.table->rowCount(), 2);
    EXPECT_EQ(row(panel.table, 0), (QStringList{QStringLiteral("玩家一"), ALICE_ID, since}));
    EXPECT_EQ(row(panel.table, 1), (QStringList{QStringLiteral("Bob, with a comma"), BOB_ID, since}));

    // One leaves, as the server's log tells.
    s.answer_players(QStringLiteral("0. Bob, with a comma, %1\n").arg(BOB_ID));
    // The answer file already lacks this player. Whether the row goes because of the log line or
    // because of a new ask, both sources agree.
    s.append_to_log(
        QStringLiteral("[2025.12.18-02.10.00:123][  0]2025.12.18_02.10.00: 玩家一 [UniqueNetId:%1 "
                       "Platform:None] left this ARK!\n")
            .arg(ALICE_ID));
    ASSERT_TRUE(s.clock.run_until([&] { return panel.table->rowCount() == 1; }, 1min));
    EXPECT_EQ(panel.table->item(0, 1)->text(), BOB_ID);
}

TEST(OnlinePlayersPanel, ATimeOfAnotherDayShowsItsDate) {
    const QDateTime morning(QDate(2025, 12, 18), QTime(8, 5, 9));
    const QDateTime evening(QDate(2025, 12, 18), QTime(23, 59, 59));
    const QDateTime next_day(QDate(2025, 12, 19), QTime(0, 0, 1));
    // Nearly 16 hours lie between the two times, but the day is the same, so the time alone is
    // shown.
    EXPECT_EQ(online_since_text(morning.toMSecsSinceEpoch(), evening.toMSecsSinceEpoch()),
              QStringLiteral("08:05:09"));
    // Now is just two seconds later than in the check before, but midnight has passed. The
    // calendar day decides, not the hours in between.
    EXPECT_EQ(online_since_text(morning.toMSecsSinceEpoch(), next_day.toMSecsSinceEpoch()),
              QStringLiteral("2025-12-18 08:05:09"));
    // Zero stands for a time that is not known and shows a dash instead of a date in 1970.
    EXPECT_EQ(online_since_text(0, evening.toMSecsSinceEpoch()), QStringLiteral("-"));
}

TEST(OnlinePlayersPanel, NamesOfAnyKindStayOnOneRowAsPlainText) {
    Online s;
    const QString long_name = QString(2000, QLatin1Char('W'));
    // The first name has 2000 characters, the second has three control characters, and the third
    // looks like HTML.
    s.answer_players(QStringLiteral("0. %1, %2\n1. Evil\x01\x1b[31mName\x7f, %3\n2. <b>bold</b>, %4\n")
                         .arg(long_name, LONG_ID, ALICE_ID, BOB_ID));
    OnlinePlayersPanel panel(s.players(), s.clock, s.dir.boxes);
    // The panel gets a fixed size and is shown, so that the column has a real width to compare the
    // name with at the end.
    panel.resize(600, 300);
    panel.show();
    s.start();
    ASSERT_TRUE(s.wait_for_players(3));
    ASSERT_EQ(panel.table->rowCount(), 3);
    const QString shown_long = panel.table->item(0, 0)->text();
    EXPECT_EQ(shown_long, shown_player_name(long_name));
    // The shortened name may be one character longer than the limit, no more.
    EXPECT_LE(shown_long.size(), SHOWN_NAME_LIMIT + 1);
    const QString r(QChar::ReplacementCharacter);
    // Each control character becomes one replacement character: two after "Evil" and one at the
    // end. The "[31m" of the escape sequence is ordinary text and stays.
    EXPECT_EQ(panel.table->item(1, 0)->text(),
              QStringLiteral("Evil") + r + r + QStringLiteral("[31mName") + r);
    EXPECT_EQ(panel.table->item(2, 0)->text(), QStringLiteral("<b>bold</b>"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(panel.table->rowHeight(i), panel.table->rowHeight(0));
    EXPECT_FALSE(panel.table->wordWrap());
    // Cut short to the column's width, on the screen.
    EXPECT_LT(panel.table->columnWidth(0), panel.table->fontMetrics().horizontalAdvance(shown_long));
}

TEST(OnlinePlayersPanel, KickBanAndCopyTheSelectedPlayerAndUnbanByATypedId) {
    Online s;
    s.answer_players(QStringLiteral("0. 玩家一, %1\n1. Bob, %2\n").arg(ALICE_ID, BOB_ID));
    OnlinePlayersPanel panel(s.players(), s.clock, s.dir.boxes);
    s.start();
    ASSERT_TRUE(s.wait_for_players(2));
    // Nothing is selected yet, and these three need a selected player. Unban takes a typed ID, so
    // it is enabled without one.
    for (QPushButton* button : {panel.kick_button, panel.ban_button, panel.copy_id_button})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(panel.unban_button->isEnabled());
    EXPECT_EQ(panel.kick_button->objectName(), QStringLiteral("kick_player_button"));
    EXPECT_EQ(panel.ban_button->objectName(), QStringLiteral("ban_player_button"));
    EXPECT_EQ(panel.copy_id_button->objectName(), QStringLiteral("copy_player_id_button"));
    EXPECT_EQ(panel.unban_button->objectName(), QStringLiteral("unban_player_button"));

    panel.table->selectRow(1);
    for (QPushButton* button : {panel.kick_button, panel.ban_button, panel.copy_id_button})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    panel.copy_id_button->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), BOB_ID);

    panel.kick_button->click();
    // The click does not wait for the server, so the clock runs until the fake has recorded the
    // command.
    ASSERT_TRUE(s.clock.run_until([&] { return !s.commands().isEmpty(); }, 1min));
    EXPECT_EQ(s.commands(), QStringList{QStringLiteral("KickPlayer ") + BOB_ID});

    // Asked first; No sends nothing. The list asked again after the ban keeps
    // the selected player selected.
    panel.table->selectRow(0);
    // The boxes give these answers in turn: No to the first ban click, Yes to the second.
    s.dir.boxes.answers = {false, true};
    panel.ban_button->click();
    // One box in all so far, the ban question, which shows too that copying and kicking asked
    // nothing.
    ASSERT_EQ(s.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(s.dir.boxes.shown[0].kind, Kind::Question);
    EXPECT_EQ(s.dir.boxes.shown[0].title, QStringLiteral("确认封禁"));
    EXPECT_EQ(s.dir.boxes.shown[0].text, QStringLiteral("确定要封禁 玩家一 吗？"));
    // Puts Carol ahead of the selected player before the confirmed ban. In the next list that
    // player moves from row 0 to row 1, so a selection kept by row number would land on Carol.
    s.answer_players(QStringLiteral("0. Carol, %1\n1. 玩家一, %2\n").arg(LONG_ID, ALICE_ID));
    panel.ban_button->click();
    // Two commands are the kick and one ban, so the ban answered with No was not sent.
    ASSERT_TRUE(s.clock.run_until([&] { return s.commands().size() == 2; }, 1min));
    EXPECT_EQ(s.commands().back(), QStringLiteral("BanPlayer ") + ALICE_ID);
    // The list has two rows before and after, so the wait looks at the first name. The item is
    // tested for null because the cell may be empty while the table is filled again.
    ASSERT_TRUE(s.clock.run_until(
        [&] { return panel.table->item(0, 0) && panel.table->item(0, 0)->text() == QStringLiteral("Carol"); },
        1min));
    ASSERT_EQ(panel.table->rowCount(), 2);
    // Three selected items are the three columns of a single row.
    ASSERT_EQ(panel.table->selectedItems().size(), 3);
    EXPECT_EQ(panel.table->selectedItems().first()->row(), 1);

    s.dir.boxes.shown.clear();
    // One entry for each of the three unban clicks: an invalid text, a cancelled box and a valid
    // ID with spaces around it.
    s.dir.boxes.texts = {QStringLiteral("not an id"), std::nullopt, QStringLiteral(" %1 ").arg(BOB_ID)};
    panel.unban_button->click();
    // The first click shows the input box and then the error, which makes two. The cancelled click
    // adds its input box alone, which makes three.
    ASSERT_EQ(s.dir.boxes.shown.size(), 2u);
    EXPECT_EQ(s.dir.boxes.shown[0].kind, Kind::TextInput);
    EXPECT_EQ(s.dir.boxes.shown[0].title, QStringLiteral("解除封禁"));
    EXPECT_EQ(s.dir.boxes.shown[0].text, QStringLiteral("玩家ID："));
    EXPECT_EQ(s.dir.boxes.shown[1].kind, Kind::Error);
    EXPECT_EQ(s.dir.boxes.shown[1].text, QStringLiteral("无效的玩家ID"));
    panel.unban_button->click();  // cancelled
    EXPECT_EQ(s.dir.boxes.shown.size(), 3u);
    // The banned player is still selected. Leaving him out of the answer before the unban makes
    // the next list drop the selected row.
    s.answer_players(QStringLiteral("0. Carol, %1\n").arg(LONG_ID));
    panel.unban_button->click();
    ASSERT_TRUE(s.clock.run_until([&] { return s.commands().size() == 3; }, 1min));
    // The spaces around the typed ID are gone from the command. It is also the third command in
    // all, so the invalid and the cancelled input sent nothing.
    EXPECT_EQ(s.commands().back(), QStringLiteral("UnbanPlayer ") + BOB_ID);
    EXPECT_EQ(s.dir.boxes.shown.size(), 4u);

    // Gone from the list asked again after the unban: nothing is selected.
    ASSERT_TRUE(s.clock.run_until([&] { return panel.table->rowCount() == 1; }, 1min));
    // Carol is still listed, but the selection does not pass to her, so a click on kick or ban
    // cannot hit a player nobody chose.
    EXPECT_TRUE(panel.table->selectedItems().isEmpty());
    EXPECT_FALSE(panel.kick_button->isEnabled());
}

}  // namespace
