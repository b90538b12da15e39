// The count of players on the status line, from ListPlayers.
#include "core/server/player_count.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "supervised.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;
using Behaviour = QMap<QString, QString>;

TEST(PlayerCount, CountsPlayerLines) {
    const std::pair<const char*, int> cases[] = {
        {"No Players Connected", 0},
        {"Server received, But no response!!", 0},
        {"", 0},
        {"0. Alice, 0002a1b2c3\n", 1},
        {"0. Alice, 0002a1b2c3\r\n1. 玩家 二, 0002ffff\r\n\r\n", 2},
        {"0. Alice, 1\n1. Bob, 2\n2. Carol, 3", 3},
    };
    for (const auto& [answer, players] : cases) EXPECT_EQ(count_player_lines(QString::fromUtf8(answer)), players) << answer;
}

TEST(PlayerCount, AsksEveryMinuteWhileRunningAndLogsAFailureOnce) {
    Supervised s;
    auto players_holder = std::make_unique<PlayerCount>(s.dir.context, *s.supervisor, *s.console);
    PlayerCount& players = *players_holder;
    EXPECT_EQ(players.text(), QStringLiteral("在线玩家: -"));
    start_server(s, {{QStringLiteral("players"), QStringLiteral("0. A, 1\\n1. B, 2\\n")}});
    // The first ask waits a minute too: a server just started does not answer yet.
    s.clock.advance(PlayerCount::INTERVAL - 1ms);
    EXPECT_TRUE(fake_server_commands(s.exe()).isEmpty());
    s.clock.advance(1ms);
    ASSERT_TRUE(s.run_until([&] { return players.count().has_value(); }, 5s));
    EXPECT_EQ(players.text(), QStringLiteral("在线玩家: 2"));
    EXPECT_EQ(fake_server_commands(s.exe()), QStringList{QStringLiteral("ListPlayers")});

    // The console goes away: "-" and one line, however many minutes pass.
    players_holder.reset();  // it watches the supervisor that goes now
    s.set_field("admin_password", QStringLiteral("wrong"));
    s.reopen();
    PlayerCount unknown(s.dir.context, *s.supervisor, *s.console);
    s.supervisor->adopt_running_server();
    s.lines().clear();
    for (int minute = 1; minute <= 3; ++minute) {
        s.clock.advance(PlayerCount::INTERVAL);
        ASSERT_TRUE(s.run_until([&] { return s.lines().size() == 1; }, 5s));
        s.run_until([] { return false; }, 2s);
    }
    EXPECT_EQ(unknown.text(), QStringLiteral("在线玩家: -"));
    ASSERT_EQ(s.lines().size(), 1);
    EXPECT_TRUE(s.lines()[0].startsWith(QStringLiteral("无法获取在线玩家：RCON 登录失败"))) << s.lines()[0].toStdString();
}
}  // namespace
