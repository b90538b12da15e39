// Who is online: ListPlayers, the log's join and leave lines, and the
// operator's commands about one player.
#include "core/server/online_players.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "supervised.h"

namespace {

using namespace std::chrono_literals;

// One ID is in lower-case hex and the other in upper case. The comparisons are case-sensitive, so
// they also show that IDs come through as written.
const QString ALICE_ID = QStringLiteral("0002a1b2c3d4e5f60718293a4b5c6d7e");
const QString BOB_ID = QStringLiteral("0002FFFFEEEEDDDDCCCCBBBBAAAA9999");

TEST(PlayerTexts, ListPlayersAnswers) {
    // The first three answers name nobody and must give an empty list, not a player made from the
    // message text. In a player line the leading number is dropped and the last comma splits name
    // from ID, so "0. Smith, John, 0002FFFF..." gives "Smith, John". Blank lines at the end add no
    // one.
    const std::pair<const char*, std::vector<std::pair<QString, QString>>> cases[] = {
        {"No Players Connected", {}},
        {"Server received, But no response!!", {}},
        {"", {}},
        {"0. Alice, 0002a1b2c3d4e5f60718293a4b5c6d7e\n", {{QStringLiteral("Alice"), ALICE_ID}}},
        {"0. Alice, 0002a1b2c3d4e5f60718293a4b5c6d7e\r\n1. 玩家 二, 0002FFFFEEEEDDDDCCCCBBBBAAAA9999\r\n\r\n",
         {{QStringLiteral("Alice"), ALICE_ID}, {QStringLiteral("玩家 二"), BOB_ID}}},
        // A comma in the name: the ID follows the last one.
        {"0. Smith, John, 0002FFFFEEEEDDDDCCCCBBBBAAAA9999", {{QStringLiteral("Smith, John"), BOB_ID}}},
    };
    for (const auto& [answer, expected] : cases) {
        const auto players = parse_player_list(QString::fromUtf8(answer));
        // This has to stop the test on a mismatch, because the loop below indexes `expected` by
        // the size of `players`.
        ASSERT_EQ(players.size(), expected.size()) << answer;
        for (std::size_t i = 0; i < players.size(); ++i) {
            EXPECT_EQ(players[i].name, expected[i].first) << answer;
            EXPECT_EQ(players[i].id, expected[i].second) << answer;
        }
    }
}

TEST(PlayerTexts, JoinAndLeaveLinesOfTheLog) {
    using Kind = PlayerLogEvent::Kind;
    // An empty `event` means the line must not be taken for a join or a leave.
    struct Case {
        const char* line;
        std::optional<PlayerLogEvent> event;
    };
    // The time stamps before the name may be there once, twice or in the short form alone, and are
    // not part of it. The bracket with the ID is optional: without it the event still counts, but
    // its ID is empty until a player list supplies one. A line with no name before the closing
    // words gives no event.
    const Case cases[] = {
        {"[2026.12.18-02.10.00:123][  0]2026.12.18_02.10.00: Alice [UniqueNetId:0002a1b2c3d4e5f60718293a4b5c6d7e "
         "Platform:None] joined this ARK!",
         PlayerLogEvent{Kind::Joined, QStringLiteral("Alice"), ALICE_ID}},
        {"[2026.12.18-02.10.00:123][  0]Smith, John [UniqueNetId:0002FFFFEEEEDDDDCCCCBBBBAAAA9999 Platform:XSX] left "
         "this ARK!",
         PlayerLogEvent{Kind::Left, QStringLiteral("Smith, John"), BOB_ID}},
        {"2026.12.18_02.10.00: 玩家 二 joined this ARK!", PlayerLogEvent{Kind::Joined, QStringLiteral("玩家 二"), {}}},
        {"[2026.12.18-02.10.00:123][  0]World Save Complete", std::nullopt},
        {"[2026.12.18-02.10.00:123][  0] joined this ARK!", std::nullopt},
        // A clan tag is part of the name, not a time prefix.
        {"[2026.12.18-02.10.00:123][  0][ABC] Bob [UniqueNetId:0002FFFFEEEEDDDDCCCCBBBBAAAA9999 "
         "Platform:PS5] joined this ARK!",
         PlayerLogEvent{Kind::Joined, QStringLiteral("[ABC] Bob"), BOB_ID}},
        // What players type in the chat ends like a join or a leave; the
        // sender's name and the chat's ": " come before it.
        {"[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): Bob joined this ARK!",
         std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): Bob [UniqueNetId:"
         "0002FFFFEEEEDDDDCCCCBBBBAAAA9999 Platform:None] joined this ARK!",
         std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): Alice [UniqueNetId:"
         "0002a1b2c3d4e5f60718293a4b5c6d7e Platform:None] left this ARK!",
         std::nullopt},
        {"2026.12.18_02.15.00: Mallory (Mal): 2026.12.18_02.15.00: Bob joined this ARK!", std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]Mallory (Mal): Bob left this ARK!", std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): joined this ARK!", std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): [UniqueNetId:"
         "0002a1b2c3d4e5f60718293a4b5c6d7e Platform:None] left this ARK!",
         std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]SERVER: Alice left this ARK!", std::nullopt},
        {"Mallory: [2026.12.18-02.15.00:456][  1]Bob joined this ARK!", std::nullopt},
        {"[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): Bob joined this ARK! (ID 123)",
         std::nullopt},
        // Something after the end is not the line's shape either.
        {"[2026.12.18-02.15.00:456][  1]Bob joined this ARK! and more", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = parse_player_log_line(QString::fromUtf8(c.line));
        // Stops on a mismatch, since the lines below dereference both optionals after testing only
        // one of them.
        ASSERT_EQ(event.has_value(), c.event.has_value()) << c.line;
        if (!event) continue;
        EXPECT_EQ(event->kind, c.event->kind) << c.line;
        EXPECT_EQ(event->name, c.event->name) << c.line;
        EXPECT_EQ(event->id, c.event->id) << c.line;
    }
}

TEST(PlayerTexts, ShownNames) {
    // The line break, the tab and U+2028 are replaced one for one, so "\r\n" becomes two U+FFFD.
    // The name thus stays on one line of the log and cannot look like a second entry.
    EXPECT_EQ(shown_player_name(QStringLiteral("Bob\r\nDoExit\t\u2028x")), QStringLiteral("Bob\uFFFD\uFFFDDoExit\uFFFD\uFFFDx"));
    const QString shown = shown_player_name(QString(2000, u'名'));
    // The cut keeps SHOWN_NAME_LIMIT characters and adds the ellipsis after them, hence the one
    // extra.
    EXPECT_EQ(shown.size(), SHOWN_NAME_LIMIT + 1);
    EXPECT_TRUE(shown.endsWith(u'…'));
    EXPECT_EQ(shown_player_name(QStringLiteral("Smith, John")), QStringLiteral("Smith, John"));
}

// A server answering ListPlayers with what `players` holds at each ask.
struct PlayersOnline {
    // The first answer is on disk before the server starts, so even the earliest ask finds a list.
    // OnlinePlayers is made last because it takes the supervisor and console of `s`.
    PlayersOnline() {
        list.write("No Players Connected");
        list.flush();
        start_server(s, {{QStringLiteral("players_file"), list_path}});
        players = std::make_unique<OnlinePlayers>(s.dir.context, *s.supervisor, *s.console);
    }
    // Replaces the whole answer. The flush matters: the fake server is given only the file's path
    // and would not see text still in QFile's buffer.
    void answer_with(const QByteArray& text) {
        list.resize(0);
        list.write(text);
        list.flush();
    }
    // Appends one line as the game would, making the folder when needed. The file closes on
    // return, so the line is fully written by then. A failed ASSERT here leaves only this method,
    // not the test that called it.
    void log(const QString& line) {
        const QString path = s.dir.context.paths.server_log_file;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(line.toUtf8() + "\r\n");
    }
    // The list grows with each ListPlayers the server receives, so tests compare its size before
    // and after a step.
    QStringList asked() {
        QStringList commands = fake_server_commands(s.exe());
        return commands.filter(QStringLiteral("ListPlayers"));
    }

    // The order of these members matters: the path needs `temp`, the file needs the path, and the
    // file must be open before the constructor's body writes to it. `players` comes last and so is
    // destroyed first, while the supervisor and console it uses still exist.
    Supervised s;
    QTemporaryDir temp;
    QString list_path = temp.filePath(QStringLiteral("players.txt"));
    QFile list{list_path};
    bool opened = list.open(QIODevice::ReadWrite);
    std::unique_ptr<OnlinePlayers> players;
};

TEST(OnlinePlayersTest, AReadyServerIsAskedAtOnceThenEveryMinuteAndAtEachJoinOrLeave) {
    PlayersOnline o;
    // The count has no value until the first answer arrives, which is how the tests tell "not
    // known yet" from zero players.
    ASSERT_TRUE(o.s.run_until([&] { return o.players->count().has_value(); }, 5s));
    EXPECT_EQ(o.players->text(), QStringLiteral("在线玩家: 0"));
    o.s.lines().clear();

    // The log tells first; the list brings the ID.
    o.answer_with("0. Alice, " + ALICE_ID.toUtf8() + "\n");
    // The new answer is already in place, since this line triggers an ask at once and a stale list
    // would lack Alice.
    o.log(QStringLiteral("[2026.12.18-02.10.00:123][  0]2026.12.18_02.10.00: Alice joined this ARK!"));
    // Waits for the ID and not just for the player: this log line carries none, so Alice is first
    // known by name and the list then completes the same entry.
    ASSERT_TRUE(o.s.run_until([&] { return !o.players->players().empty() && !o.players->players()[0].id.isEmpty(); }, 5s));
    // Exactly one line, although both the log and the list named her. The list's entry has to be
    // matched to the one from the log.
    EXPECT_EQ(o.s.lines(), QStringList{QStringLiteral("玩家上线：Alice")});
    EXPECT_EQ(o.players->players()[0].id, ALICE_ID);
    EXPECT_EQ(o.players->text(), QStringLiteral("在线玩家: 1"));

    // The list tells of someone the log did not.
    o.answer_with("0. Alice, " + ALICE_ID.toUtf8() + "\n1. Bob\x01\x07Two, " + BOB_ID.toUtf8() + "\n");
    const qsizetype asked_before = o.asked().size();
    // One second short of the interval no further ask may have been made. The real wait of 200 ms
    // gives an early one time to show up.
    o.s.clock.advance(OnlinePlayers::INTERVAL - 1s);
    QTest::qWait(200);
    EXPECT_EQ(o.asked().size(), asked_before);
    ASSERT_TRUE(o.s.run_until([&] { return o.players->players().size() == 2; }, 5s));
    EXPECT_EQ(o.s.lines().last(), QStringLiteral("玩家上线：Bob\uFFFD\uFFFDTwo"));

    // Alice leaves the answer before the log line is written; otherwise the ask caused by her
    // leaving would still list her.
    o.answer_with("0. Bob\x01\x07Two, " + BOB_ID.toUtf8() + "\n");
    o.log(QStringLiteral("[2026.12.18-02.20.00:123][  0]Alice [UniqueNetId:%1 Platform:None] left this ARK!").arg(ALICE_ID));
    ASSERT_TRUE(o.s.run_until([&] { return o.players->players().size() == 1; }, 5s));
    EXPECT_EQ(o.s.lines().last(), QStringLiteral("玩家下线：Alice"));
    // The log and the list both report that she is gone, but it is announced once.
    EXPECT_EQ(o.s.lines().count(QStringLiteral("玩家下线：Alice")), 1);
    EXPECT_EQ(o.players->players()[0].id, BOB_ID);

    // A stop: unknown again.
    o.s.operations->stop();
    ASSERT_TRUE(o.s.run_until([&] { return o.s.supervisor->state() == ServerState::Stopped; }, 5min));
    // After a stop the count is unknown, shown as "-", and not 0, which would claim that an empty
    // server is running.
    EXPECT_EQ(o.players->text(), QStringLiteral("在线玩家: -"));
    EXPECT_TRUE(o.players->players().empty());
}

TEST(OnlinePlayersTest, APlayerTheLogLetInIsNotGoneWhileTheListHasYetToNameThem) {
    PlayersOnline o;
    ASSERT_TRUE(o.s.run_until([&] { return o.players->count().has_value(); }, 5s));
    o.s.lines().clear();
    o.log(QStringLiteral("[2026.12.18-02.10.00:123][  0]Carol [UniqueNetId:%1 Platform:None] joined this ARK!").arg(BOB_ID));
    // Counted before events run again, so a higher number later means that the ask caused by the
    // join has reached the server.
    const qsizetype asked = o.asked().size();
    // The answer to the ask the join made still lacks her.
    ASSERT_TRUE(o.s.run_until([&] { return o.asked().size() > asked && o.players->count() == 1; }, 5s));
    // The condition is never true, so this simply lets a second pass in which a wrong "left"
    // message could appear.
    o.s.run_until([] { return false; }, 1s);
    EXPECT_EQ(o.players->count(), 1);
    EXPECT_EQ(o.s.lines(), QStringList{QStringLiteral("玩家上线：Carol")});
    // Still not listed a minute later: gone.
    o.s.clock.advance(OnlinePlayers::INTERVAL);
    ASSERT_TRUE(o.s.run_until([&] { return o.players->count() == 0; }, 5s));
    EXPECT_EQ(o.s.lines(), (QStringList{QStringLiteral("玩家上线：Carol"), QStringLiteral("玩家下线：Carol")}));
}

TEST(OnlinePlayersTest, TheFirstAnswerAboutAServerFoundRunningOnlyLearnsWhoIsThere) {
    PlayersOnline o;
    o.answer_with("0. Alice, " + ALICE_ID.toUtf8() + "\n");
    // OnlinePlayers has to go before reopen(), because it was built on the supervisor and console
    // that are about to be replaced.
    o.players.reset();
    o.s.reopen();
    ASSERT_TRUE(o.s.supervisor->adopt_running_server());
    o.s.lines().clear();
    // Made only after the running server was adopted and the lines were cleared, so any
    // announcement from its first answer would be caught.
    OnlinePlayers players(o.s.dir.context, *o.s.supervisor, *o.s.console);
    ASSERT_TRUE(o.s.run_until([&] { return players.count() == 1; }, 5s));
    EXPECT_TRUE(o.s.lines().isEmpty()) << o.s.lines().join(u'|').toStdString();

    // The silence covers the first answer only. Alice was remembered from it, so her absence from
    // the next one is announced.
    o.answer_with("No Players Connected");
    o.s.clock.advance(OnlinePlayers::INTERVAL);
    ASSERT_TRUE(o.s.run_until([&] { return players.count() == 0; }, 5s));
    EXPECT_EQ(o.s.lines(), QStringList{QStringLiteral("玩家下线：Alice")});
}

TEST(OnlinePlayersTest, KickBanAndUnbanReachTheServerOnlyWithAPlayerId) {
    PlayersOnline o;
    ASSERT_TRUE(o.s.run_until([&] { return o.players->count().has_value(); }, 5s));
    QFile::remove(o.s.exe() + QStringLiteral(".rcon"));
    o.s.lines().clear();
    // The return value says whether the ID was accepted. What really reached the server is checked
    // further down, once events have run.
    EXPECT_TRUE(o.players->kick(ALICE_ID));
    EXPECT_TRUE(o.players->ban(BOB_ID));
    // Spaces around an ID are forgiven and do not get into the command, as the expected
    // "UnbanPlayer" text shows.
    EXPECT_TRUE(o.players->unban(QStringLiteral(" ") + ALICE_ID + QStringLiteral(" ")));
    // An ID followed by ";DoExit" or a line break and "DoExit" must be refused as a whole, not cut
    // down to its valid start, so that nothing typed as an ID can carry a second command.
    for (const QString& bad : {QString(), QStringLiteral("Alice"), ALICE_ID + QStringLiteral(";DoExit"),
                               ALICE_ID + QStringLiteral("\nDoExit")}) {
        EXPECT_FALSE(o.players->kick(bad)) << bad.toStdString();
        EXPECT_FALSE(o.players->ban(bad)) << bad.toStdString();
        EXPECT_FALSE(o.players->unban(bad)) << bad.toStdString();
    }
    // Six lines are three commands and their three answers; the refused calls add none before
    // them.
    ASSERT_TRUE(o.s.run_until([&] { return o.s.lines().size() >= 6; }, 5s));
    QStringList sent = fake_server_commands(o.s.exe());
    // The regular asks may fall between the operator's commands, so they are taken out before the
    // order is compared.
    sent.removeAll(QStringLiteral("ListPlayers"));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("KickPlayer ") + ALICE_ID, QStringLiteral("BanPlayer ") + BOB_ID,
                                 QStringLiteral("UnbanPlayer ") + ALICE_ID}));
    // Logged as the console's commands are, with their answers.
    EXPECT_EQ(o.s.lines().mid(0, 3), (QStringList{QStringLiteral("> KickPlayer ") + ALICE_ID,
                                                  QStringLiteral("> BanPlayer ") + BOB_ID,
                                                  QStringLiteral("> UnbanPlayer ") + ALICE_ID}));
    EXPECT_EQ(o.s.lines().count(QStringLiteral("Server received, But no response!!")), 3);
}

TEST(OnlinePlayersTest, AFailureIsLoggedOnceHoweverManyMinutesPass) {
    PlayersOnline o;
    o.players.reset();
    // The server was started with the former password, so the reopened side finds it running but
    // cannot log in.
    o.s.set_field(ConfigKey::AdminPassword, QStringLiteral("wrong"));
    o.s.reopen();
    ASSERT_TRUE(o.s.supervisor->adopt_running_server());
    o.s.lines().clear();
    OnlinePlayers unknown(o.s.dir.context, *o.s.supervisor, *o.s.console);
    // The first failure is asked again a little later, and only then logged.
    o.s.run_until([] { return false; }, OnlinePlayers::RETRY - 1s);
    EXPECT_TRUE(o.s.lines().isEmpty());
    // The first round waits for the line to appear. Later rounds pass another interval, leave two
    // seconds for the next ask to fail, and require that the count of lines is still one.
    for (int minute = 1; minute <= 3; ++minute) {
        ASSERT_TRUE(o.s.run_until([&] { return o.s.lines().size() == 1; }, 5s));
        o.s.clock.advance(OnlinePlayers::INTERVAL);
        o.s.run_until([] { return false; }, 2s);
    }
    EXPECT_EQ(unknown.text(), QStringLiteral("在线玩家: -"));
    ASSERT_EQ(o.s.lines().size(), 1);
    // Only the beginning is compared: the failed action and its cause. What follows in the message
    // may change.
    EXPECT_TRUE(o.s.lines()[0].startsWith(QStringLiteral("无法获取在线玩家：RCON 登录失败"))) << o.s.lines()[0].toStdString();
}

}  // namespace
