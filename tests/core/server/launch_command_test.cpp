#include "core/server/launch_command.h"

#include <gtest/gtest.h>

#include "platform/windows_command_line.h"
#include "support/qt_print.h"

namespace {

const QString EXE = QStringLiteral(
    R"(C:\服务器 工具\steamcmd\steamapps\common\ARK Survival Ascended Dedicated Server\ShooterGame\Binaries\Win64\ArkAscendedServer.exe)");

ToolConfig with(std::initializer_list<std::pair<const char*, const char*>> changes) {
    ToolConfig config = DEFAULT_CONFIG;
    for (const auto& [key, value] : changes) config[QString::fromUtf8(key)] = QString::fromUtf8(value);
    return config;
}

TEST(LaunchCommand, DefaultsGiveThreeArguments) {
    const QStringList expected = {
        EXE,
        QStringLiteral("TheIsland_WP?listen?SessionName=QLX?Port=7777?QueryPort=8888?RCONPort=9999"
                       "?ServerPassword=?ServerAdminPassword="),
        QStringLiteral("-WinLiveMaxPlayers=70"),
    };
    EXPECT_EQ(build_start_cmd(DEFAULT_CONFIG, EXE), expected);
    EXPECT_EQ(start_cmd_for_log(DEFAULT_CONFIG, EXE), expected.join(u' '));
}

TEST(LaunchCommand, ValuesGoInExactlyAsHeld) {
    const ToolConfig config = with({{"map", "Custom_WP"},
                                    {"session_name", " 方舟?一号 "},
                                    {"port", "abc"},
                                    {"query_port", ""},
                                    {"max_players", "70 "},
                                    {"mods", "12345,22333"}});
    const QStringList expected = {
        EXE,
        QStringLiteral("Custom_WP?listen?SessionName= 方舟?一号 ?Port=abc?QueryPort=?RCONPort=9999"
                       "?ServerPassword=?ServerAdminPassword="),
        QStringLiteral("-WinLiveMaxPlayers=70 "),
        QStringLiteral("-mods=12345,22333"),
    };
    EXPECT_EQ(build_start_cmd(config, EXE), expected);
}

TEST(LaunchCommand, LogMasksEachNonEmptyPasswordWithTheSameRun) {
    const QString head = EXE + QStringLiteral(
                                   " TheIsland_WP?listen?SessionName=QLX?Port=7777?QueryPort=8888"
                                   "?RCONPort=9999");
    const QString tail = QStringLiteral(" -WinLiveMaxPlayers=70");
    const std::pair<ToolConfig, QString> cases[] = {
        {with({{"server_password", "k"}, {"admin_password", "a much longer secret"}}),
         QStringLiteral("?ServerPassword=********?ServerAdminPassword=********")},
        {with({{"server_password", ""}, {"admin_password", "x?y"}}),
         QStringLiteral("?ServerPassword=?ServerAdminPassword=********")},
        {with({{"server_password", "进入"}, {"admin_password", ""}}),
         QStringLiteral("?ServerPassword=********?ServerAdminPassword=")},
    };
    for (const auto& [config, passwords] : cases) {
        EXPECT_EQ(start_cmd_for_log(config, EXE), head + passwords + tail);
    }
    // The command itself carries them in clear.
    EXPECT_TRUE(build_start_cmd(cases[0].first, EXE)[1].endsWith(
        QStringLiteral("?ServerPassword=k?ServerAdminPassword=a much longer secret")));
}

TEST(LaunchCommand, ASessionNameWithASpaceIsQuotedOnTheCommandLineButNotInTheLog) {
    const ToolConfig config = with({{"session_name", "My Server"}, {"mods", "1,2"}});
    const QString logged = start_cmd_for_log(config, EXE);
    EXPECT_EQ(logged,
              EXE + QStringLiteral(" TheIsland_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888"
                                   "?RCONPort=9999?ServerPassword=?ServerAdminPassword= -WinLiveMaxPlayers=70"
                                   " -mods=1,2"));

    std::vector<std::string> arguments;
    for (const QString& argument : build_start_cmd(config, EXE)) arguments.push_back(argument.toStdString());
    EXPECT_EQ(QString::fromStdString(platform::windows_command_line(arguments)),
              u'"' + EXE +
                  QStringLiteral("\" \"TheIsland_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888"
                                 "?RCONPort=9999?ServerPassword=?ServerAdminPassword=\" -WinLiveMaxPlayers=70"
                                 " -mods=1,2"));
}

}  // namespace
