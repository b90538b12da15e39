#include "core/server/launch_command.h"

#include <gtest/gtest.h>

#include <QDir>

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
    // RCON is on exactly when there is an admin password.
    const QString tail = QStringLiteral(" -WinLiveMaxPlayers=70");
    const std::pair<ToolConfig, QString> cases[] = {
        {with({{"server_password", "k"}, {"admin_password", "a much longer secret"}}),
         QStringLiteral("?RCONEnabled=True?ServerPassword=********?ServerAdminPassword=********")},
        {with({{"server_password", ""}, {"admin_password", "x y"}}),
         QStringLiteral("?RCONEnabled=True?ServerPassword=?ServerAdminPassword=********")},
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

TEST(LaunchCommand, OptionsThatWouldBreakTheCommandAreRefusedWithTheFieldNamed) {
    const std::pair<ToolConfig, const char*> cases[] = {
        // Accepted: spaces and Chinese in names, edge numbers, mod lists.
        {DEFAULT_CONFIG, nullptr},
        {with({{"session_name", "我的 方舟 服务器"}, {"server_password", "p a s s"}, {"admin_password", "管理 员"}}),
         nullptr},
        {with({{"port", "1"}, {"query_port", "65535"}, {"rcon_port", "27020"}, {"max_players", "1000"}}), nullptr},
        {with({{"mods", "12345"}}), nullptr},
        {with({{"mods", "12345,22333,9"}}), nullptr},
        {with({{"max_players", "1"}}), nullptr},
        // Refused: each names the field by its label.
        {with({{"session_name", "方舟?一号"}}), "服务器名称不能包含 ?"},
        {with({{"session_name", "say \"hi\""}}), "服务器名称不能包含 \""},
        {with({{"session_name", "a\tb"}}), "服务器名称不能包含控制字符"},
        {with({{"map", "TheIsland_WP?Port=1"}}), "地图不能包含 ?"},
        {with({{"server_password", "x?ServerAdminPassword=y"}}), "服务器密码不能包含 ?"},
        {with({{"admin_password", "line\nbreak"}}), "管理员密码不能包含控制字符"},
        {with({{"admin_password", "\""}}), "管理员密码不能包含 \""},
        {with({{"port", "0"}}), "游戏端口Port必须是 1-65535 之间的整数"},
        {with({{"port", "65536"}}), "游戏端口Port必须是 1-65535 之间的整数"},
        {with({{"query_port", ""}}), "查询QueryPort必须是 1-65535 之间的整数"},
        {with({{"rcon_port", "９９９９"}}), "RCONPort必须是 1-65535 之间的整数"},  // full-width digits
        {with({{"rcon_port", " 9999"}}), "RCONPort必须是 1-65535 之间的整数"},
        {with({{"rcon_port", "99999999999"}}), "RCONPort必须是 1-65535 之间的整数"},
        {with({{"max_players", "1001"}}), "最大人数必须是 1-1000 之间的整数"},
        {with({{"max_players", "-5"}}), "最大人数必须是 1-1000 之间的整数"},
        {with({{"max_players", "70.5"}}), "最大人数必须是 1-1000 之间的整数"},
        {with({{"mods", "123,"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {with({{"mods", "123, 456"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {with({{"mods", "123 -NoBattlEye"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {with({{"mods", "123，456"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},  // full-width comma
    };
    for (const auto& [config, expected] : cases) {
        const auto problem = launch_options_problem(config);
        if (!expected) {
            EXPECT_FALSE(problem) << problem->toStdString();
        } else {
            EXPECT_EQ(problem.value_or(QString()), QString::fromUtf8(expected));
        }
    }
}

// In a cluster the command ends in its ID, its folder in quotes of its own
// (the game reads that option from its raw command line) and the transfer
// switch; the log shows the same text.
TEST(LaunchCommand, AClusterAddsItsOptionsWithTheFolderInQuotes) {
    const QString base = start_cmd_for_log(DEFAULT_CONFIG, EXE);
    const struct {
        const char* id;
        const char* folder;
        const char* passed;  // the folder as the command holds it; null: no cluster
    } cases[] = {
        {"", "", nullptr},
        {"abcDEF123-_", R"(D:\ARK\cluster)", R"(D:\ARK\cluster)"},
        {"x", R"(C:\path with spaces\cluster)", R"(C:\path with spaces\cluster)"},
        {"x", R"(\\host\share\cluster\)", R"(\\host\share\cluster)"},
        {"x", R"(C:\path with spaces\cluster\\)", R"(C:\path with spaces\cluster)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const ToolConfig config = with({{"cluster_id", c.id}, {"cluster_dir", c.folder}});
        const QStringList command = build_start_cmd(config, EXE);
        if (!c.passed) {
            EXPECT_EQ(command, build_start_cmd(DEFAULT_CONFIG, EXE));
            EXPECT_EQ(start_cmd_for_log(config, EXE), base);
            continue;
        }
        const QStringList options = {
            QStringLiteral("-clusterid=") + QString::fromUtf8(c.id),
            QStringLiteral("-ClusterDirOverride=\"%1\"").arg(QString::fromUtf8(c.passed)),
            QStringLiteral("-NoTransferFromFiltering"),
        };
        EXPECT_EQ(command, build_start_cmd(DEFAULT_CONFIG, EXE) + options);
        EXPECT_EQ(start_cmd_for_log(config, EXE), base + u' ' + options.join(u' '));

        // On Windows the raw command line holds the quotes exactly there.
        std::vector<std::string> arguments;
        for (const QString& argument : command) arguments.push_back(argument.toStdString());
        const std::string line = platform::windows_command_line(arguments);
        EXPECT_TRUE(line.ends_with(" -WinLiveMaxPlayers=70 " + options.join(u' ').toStdString())) << line;
    }
    // The folder's separators are the system's own.
    const ToolConfig slashes = with({{"cluster_id", "x"}, {"cluster_dir", "/srv/ark/cluster/"}});
    EXPECT_EQ(build_start_cmd(slashes, EXE)[4],
              QStringLiteral("-ClusterDirOverride=\"%1\"").arg(QDir::toNativeSeparators(QStringLiteral("/srv/ark/cluster"))));
}

// Only the whitelist may join: the switch is an argument of its own after
// every other flag; any text but "true" leaves it off.
TEST(LaunchCommand, ExclusiveJoinEndsTheCommandWhenOn) {
    const QString cluster_folder = QDir::toNativeSeparators(QStringLiteral("/srv/ark/cluster"));
    const QStringList cluster_flags = {QStringLiteral("-clusterid=x"),
                                       QStringLiteral("-ClusterDirOverride=\"%1\"").arg(cluster_folder),
                                       QStringLiteral("-NoTransferFromFiltering")};
    const struct {
        const char* exclusive_join;
        bool cluster;
        bool added;
    } cases[] = {
        {"false", false, false}, {"true", false, true}, {"true", true, true},
        {"false", true, false},  {"TRUE", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exclusive_join);
        SCOPED_TRACE(c.cluster);
        ToolConfig config = with({{"exclusive_join", c.exclusive_join}, {"mods", "1,2"}, {"admin_password", "pw"}});
        QStringList expected = build_start_cmd(with({{"mods", "1,2"}, {"admin_password", "pw"}}), EXE);
        if (c.cluster) {
            config[QStringLiteral("cluster_id")] = QStringLiteral("x");
            config[QStringLiteral("cluster_dir")] = QStringLiteral("/srv/ark/cluster");
            expected += cluster_flags;
        }
        if (c.added) expected << QStringLiteral("-exclusivejoin");
        EXPECT_EQ(build_start_cmd(config, EXE), expected);
        QStringList logged = expected;
        logged[1].replace(QStringLiteral("ServerAdminPassword=pw"),
                          QStringLiteral("ServerAdminPassword=") + PASSWORD_MASK);
        EXPECT_EQ(start_cmd_for_log(config, EXE), logged.join(u' '));
    }
}

TEST(LaunchCommand, ClusterFieldsThatCannotFormAClusterAreRefused) {
    const QString folder = QDir::toNativeSeparators(QDir::rootPath() + QStringLiteral("ARK/cluster"));
    const QString id_rule = QStringLiteral("集群ID只能包含英文字母、数字、- 和 _");
    const struct {
        QString id;
        QString folder;
        QString problem;  // empty: accepted
    } cases[] = {
        {"", "", ""},
        {"Abc-123_x", folder, ""},
        {"default1", folder, ""},
        {"default", folder, id_rule},
        {"DeFault", folder, id_rule},
        {"my cluster", folder, id_rule},
        {"集群", folder, id_rule},
        {"ａｂｃ", folder, id_rule},  // full-width letters
        {"a.b", folder, id_rule},
        {"a\"b", folder, id_rule},
        {"", folder, "已填写集群文件夹但集群ID为空：请填写集群ID，或清空集群文件夹"},
        {"abc", "", "已填写集群ID但集群文件夹为空：请填写集群文件夹，或清空集群ID"},
        {"abc", folder + "\"x", "集群文件夹不能包含 \""},
        {"abc", folder + "\n", "集群文件夹不能包含控制字符"},
        {"abc", "cluster", "集群文件夹必须是完整路径，例如 D:\\ARK\\cluster"},
        {"abc", QDir::toNativeSeparators(QDir::rootPath()), "集群文件夹不能是磁盘的根目录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.id + u'|' + c.folder).toStdString());
        ToolConfig config = DEFAULT_CONFIG;
        config[QStringLiteral("cluster_id")] = c.id;
        config[QStringLiteral("cluster_dir")] = c.folder;
        const auto problem = launch_options_problem(config);
        EXPECT_EQ(problem.value_or(QString()), c.problem);
    }
}

}  // namespace
