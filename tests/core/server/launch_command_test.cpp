/*
 * Pins the launch of the game server from three sides: the argument list build_start_cmd makes
 * from a ServerSettings, the one-line text start_cmd_for_log makes from the same settings, and the
 * message launch_options_problem returns for values that must not reach the command. The list runs
 * from the executable through one map argument, whose options are joined by '?', to the dash
 * flags: player limit, mods, passive mods, cluster options, exclusive join. Settings come from
 * config texts through with(), or have their cluster fields set directly. Two tests also pass the
 * list through platform::windows_command_line, because quoting happens there and not in the list.
 */
#include "core/server/launch_command.h"

#include <gtest/gtest.h>

#include <QDir>

#include "platform/windows_command_line.h"
#include "support/qt_print.h"

namespace {

// The path holds both a space and Chinese characters, so the tests that use it also cover quoting
// and non-ASCII text. The raw string keeps the backslashes single.
const QString EXE = QStringLiteral(
    R"(C:\服务器 工具\steamcmd\steamapps\common\ARK Survival Ascended Dedicated Server\ShooterGame\Binaries\Win64\ArkAscendedServer.exe)");

// The settings of config.json's texts with `changes`.
ServerSettings with(std::initializer_list<std::pair<ConfigKey, const char*>> changes) {
    // Keys not named in `changes` keep what a default ConfigTexts holds. The values pass through
    // the ServerSettings constructor, so the way it reads config texts is under test as well.
    ConfigTexts texts;
    for (const auto& [key, text] : changes) texts.set(key, QString::fromUtf8(text));
    return ServerSettings(texts);
}

TEST(LaunchCommand, DefaultsGiveThreeArguments) {
    // Empty passwords still appear as empty options, while RCONEnabled, -mods and the cluster
    // flags are left out altogether when nothing asks for them.
    const QStringList expected = {
        EXE,
        QStringLiteral("TheIsland_WP?listen?SessionName=QLX?Port=7777?QueryPort=8888?RCONPort=9999"
                       "?ServerPassword=?ServerAdminPassword="),
        QStringLiteral("-WinLiveMaxPlayers=70"),
    };
    EXPECT_EQ(build_start_cmd(ServerSettings(), EXE), expected);
    // With both passwords empty there is nothing to mask, so the log text is the plain arguments
    // joined by spaces.
    EXPECT_EQ(start_cmd_for_log(ServerSettings(), EXE), expected.join(u' '));
}

// Texts go in as the settings hold them, spaces and all; numbers in plain
// digits, however the file wrote them.
TEST(LaunchCommand, TextsGoInExactlyAsHeldAndNumbersAsNumbers) {
    // Ports and the player limit lose their leading zeros: "07777" becomes 7777 and "070" becomes
    // 70. Mod IDs stay text, so 022333 keeps its zero, but the spaces around the whole mod list
    // go. The session name keeps its outer spaces.
    const ServerSettings settings = with({{ConfigKey::Map, "Custom_WP"},
                                          {ConfigKey::SessionName, " 方舟 一号 "},
                                          {ConfigKey::Port, "07777"},
                                          {ConfigKey::QueryPort, "000008888"},
                                          {ConfigKey::MaxPlayers, "070"},
                                          {ConfigKey::Mods, " 12345,022333 "}});
    // The check must accept these spellings too; a command is only worth comparing for settings
    // that may be launched.
    ASSERT_EQ(launch_options_problem(settings), std::nullopt);
    const QStringList expected = {
        EXE,
        QStringLiteral("Custom_WP?listen?SessionName= 方舟 一号 ?Port=7777?QueryPort=8888?RCONPort=9999"
                       "?ServerPassword=?ServerAdminPassword="),
        QStringLiteral("-WinLiveMaxPlayers=70"),
        QStringLiteral("-mods=12345,022333"),
    };
    EXPECT_EQ(build_start_cmd(settings, EXE), expected);
}

TEST(LaunchCommand, LogMasksEachNonEmptyPasswordWithTheSameRun) {
    // The shared head stops after RCONPort because RCONEnabled=True, when present, stands between
    // it and ServerPassword.
    const QString head = EXE + QStringLiteral(
                                   " TheIsland_WP?listen?SessionName=QLX?Port=7777?QueryPort=8888"
                                   "?RCONPort=9999");
    // RCON is on exactly when there is an admin password.
    const QString tail = QStringLiteral(" -WinLiveMaxPlayers=70");
    // A password of one character and one of twenty or so both show as eight asterisks, so the log
    // does not give away the length. An empty password stays empty, which lets the log still tell
    // "none set" from "set". The third case has only a server password and therefore no
    // RCONEnabled.
    const std::pair<ServerSettings, QString> cases[] = {
        {with({{ConfigKey::ServerPassword, "k"}, {ConfigKey::AdminPassword, "a much longer secret"}}),
         QStringLiteral("?RCONEnabled=True?ServerPassword=********?ServerAdminPassword=********")},
        {with({{ConfigKey::ServerPassword, ""}, {ConfigKey::AdminPassword, "x y"}}),
         QStringLiteral("?RCONEnabled=True?ServerPassword=?ServerAdminPassword=********")},
        {with({{ConfigKey::ServerPassword, "进入"}, {ConfigKey::AdminPassword, ""}}),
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
    const ServerSettings config = with({{ConfigKey::SessionName, "My Server"}, {ConfigKey::Mods, "1,2"}});
    // The log joins the arguments without quotes, so the space in "My Server" looks like a
    // separator there. The text is for reading and cannot be split back into arguments.
    const QString logged = start_cmd_for_log(config, EXE);
    EXPECT_EQ(logged,
              EXE + QStringLiteral(" TheIsland_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888"
                                   "?RCONPort=9999?ServerPassword=?ServerAdminPassword= -WinLiveMaxPlayers=70"
                                   " -mods=1,2"));

    std::vector<std::string> arguments;
    // toStdString gives UTF-8, which keeps the Chinese part of the path intact on its way into
    // windows_command_line.
    for (const QString& argument : build_start_cmd(config, EXE)) arguments.push_back(argument.toStdString());
    // An argument with a space is quoted as a whole: the executable for its folder name and the
    // map argument for the session name. The two flags have no space and stay bare.
    EXPECT_EQ(QString::fromStdString(platform::windows_command_line(arguments)),
              u'"' + EXE +
                  QStringLiteral("\" \"TheIsland_WP?listen?SessionName=My Server?Port=7777?QueryPort=8888"
                                 "?RCONPort=9999?ServerPassword=?ServerAdminPassword=\" -WinLiveMaxPlayers=70"
                                 " -mods=1,2"));
}

// The mods come from the list: the enabled ones in its order, each once,
// and the passive ones among them again on their own.
TEST(LaunchCommand, TheModsAreTheListsEnabledOnesWithThePassiveOnesNamed) {
    // "1,2,1" shows a repeated ID dropped at its second place. In the second case 2 and 4 are off,
    // so 4 is absent from -passivemods although it is marked passive, and 1 and 3 appear in both
    // flags. With no mod enabled, neither flag is written, not even an empty one.
    const struct {
        ServerSettings settings;
        QStringList mods;
    } cases[] = {
        {with({{ConfigKey::Mods, "1,2,1"}}), {"-mods=1,2"}},
        {with({{ConfigKey::Mods, "5,1,3"}, {ConfigKey::ModList, "5,2:off,1:passive,4:off:passive,3:passive"}}),
         {"-mods=5,1,3", "-passivemods=1,3"}},
        {with({{ConfigKey::Mods, ""}, {ConfigKey::ModList, "2:off"}}), {}},
    };
    // The default command has no mods, so `head + mods` also proves that the mod flags follow the
    // player limit directly and that nothing else changes.
    const QStringList head = build_start_cmd(ServerSettings(), EXE);
    for (const auto& [settings, mods] : cases) {
        ASSERT_EQ(launch_options_problem(settings), std::nullopt);
        EXPECT_EQ(build_start_cmd(settings, EXE), head + mods);
    }
    // Before the cluster's options, as -mods always was.
    const QStringList in_cluster = build_start_cmd(with({{ConfigKey::Mods, "1"},
                                                         {ConfigKey::ModList, "1:passive"},
                                                         {ConfigKey::ClusterId, "c1"},
                                                         {ConfigKey::ClusterDir, "/srv/cluster"}}),
                                                   EXE);
    // head.size() is 3, so this takes the arguments at 3, 4 and 5: both mod flags and then the
    // first cluster option. The rest of the cluster options is left to the cluster test.
    EXPECT_EQ(in_cluster.mid(head.size(), 3),
              (QStringList{"-mods=1", "-passivemods=1", "-clusterid=c1"}));
}

TEST(LaunchCommand, OptionsThatWouldBreakTheCommandAreRefusedWithTheFieldNamed) {
    // A null second member means accepted; otherwise the whole message is compared, label and
    // range included. '?' is refused because it separates the options of the map argument: a map
    // of "TheIsland_WP?Port=1" would bring in a second Port, and a server password could set the
    // admin password. The numbers are tried on both sides of their limits, 1 and 65535 against 0
    // and 65536, and 99999999999 does not fit 32 bits, so it must be refused and not wrapped into
    // range.
    const std::pair<ServerSettings, const char*> cases[] = {
        // Accepted: spaces and Chinese in names, edge numbers, mod lists.
        {ServerSettings(), nullptr},
        {with({{ConfigKey::SessionName, "我的 方舟 服务器"},
               {ConfigKey::ServerPassword, "p a s s"},
               {ConfigKey::AdminPassword, "管理 员"}}),
         nullptr},
        {with({{ConfigKey::Port, "1"},
               {ConfigKey::QueryPort, "65535"},
               {ConfigKey::RconPort, "27020"},
               {ConfigKey::MaxPlayers, "1000"}}),
         nullptr},
        {with({{ConfigKey::Mods, "12345"}}), nullptr},
        {with({{ConfigKey::Mods, "12345,22333,9"}}), nullptr},
        {with({{ConfigKey::MaxPlayers, "1"}}), nullptr},
        // Refused: each names the field by its label.
        {with({{ConfigKey::SessionName, "方舟?一号"}}), "服务器名称不能包含 ?"},
        {with({{ConfigKey::SessionName, "say \"hi\""}}), "服务器名称不能包含 \""},
        {with({{ConfigKey::SessionName, "a\tb"}}), "服务器名称不能包含控制字符"},
        {with({{ConfigKey::Map, "TheIsland_WP?Port=1"}}), "地图不能包含 ?"},
        {with({{ConfigKey::ServerPassword, "x?ServerAdminPassword=y"}}), "服务器密码不能包含 ?"},
        {with({{ConfigKey::AdminPassword, "line\nbreak"}}), "管理员密码不能包含控制字符"},
        {with({{ConfigKey::AdminPassword, "\""}}), "管理员密码不能包含 \""},
        {with({{ConfigKey::Port, "0"}}), "游戏端口Port必须是 1-65535 之间的整数"},
        {with({{ConfigKey::Port, "65536"}}), "游戏端口Port必须是 1-65535 之间的整数"},
        {with({{ConfigKey::QueryPort, ""}}), "查询QueryPort必须是 1-65535 之间的整数"},
        {with({{ConfigKey::RconPort, "９９９９"}}),
         "RCONPort必须是 1-65535 之间的整数"},  // full-width digits
        {with({{ConfigKey::RconPort, " 9999"}}), "RCONPort必须是 1-65535 之间的整数"},
        {with({{ConfigKey::RconPort, "99999999999"}}), "RCONPort必须是 1-65535 之间的整数"},
        {with({{ConfigKey::MaxPlayers, "1001"}}), "最大人数必须是 1-1000 之间的整数"},
        {with({{ConfigKey::MaxPlayers, "-5"}}), "最大人数必须是 1-1000 之间的整数"},
        {with({{ConfigKey::MaxPlayers, "70.5"}}), "最大人数必须是 1-1000 之间的整数"},
        {with({{ConfigKey::Mods, "123,"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {with({{ConfigKey::Mods, "123, 456"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {with({{ConfigKey::Mods, "123 -NoBattlEye"}}), "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {with({{ConfigKey::Mods, "123，456"}}),
         "Mods只能是用英文逗号分隔的模组ID（数字）"},  // full-width comma
        {with({{ConfigKey::Mods, "1,12345678901"}}), "模组ID不能超过 10 位数字：12345678901"},
        {with({{ConfigKey::Mods, "1"}, {ConfigKey::ModList, "1:on"}}), "模组列表（mod_list）无法读取：1:on"},
        {with({{ConfigKey::Mods, "1"}, {ConfigKey::ModList, "1,1:off"}}), "模组 1 已在列表中"},
    };
    for (const auto& [config, expected] : cases) {
        const auto problem = launch_options_problem(config);
        if (!expected) {
            // gtest evaluates the streamed part only when the expectation fails, and then
            // `problem` holds a value, so the dereference is sound.
            EXPECT_FALSE(problem) << problem->toStdString();
        } else {
            // value_or turns a missing refusal into an empty string, so the test reports a
            // mismatch instead of reading an empty optional.
            EXPECT_EQ(problem.value_or(QString()), QString::fromUtf8(expected));
        }
    }
}

// In a cluster the command ends in its ID, its folder in quotes of its own
// (the game reads that option from its raw command line) and the transfer
// switch; the log shows the same text.
TEST(LaunchCommand, AClusterAddsItsOptionsWithTheFolderInQuotes) {
    const QString base = start_cmd_for_log(ServerSettings(), EXE);
    // One or two trailing backslashes are dropped, while the leading pair of a network path stays.
    // A backslash right before the closing quote would escape that quote under the Windows
    // argument rules, and the flags after it would run into the folder.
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
        const ServerSettings config = with({{ConfigKey::ClusterId, c.id}, {ConfigKey::ClusterDir, c.folder}});
        const QStringList command = build_start_cmd(config, EXE);
        // With both cluster fields empty, the command and its log text must equal the default
        // ones, with no empty -clusterid or folder option left behind.
        if (!c.passed) {
            EXPECT_EQ(command, build_start_cmd(ServerSettings(), EXE));
            EXPECT_EQ(start_cmd_for_log(config, EXE), base);
            continue;
        }
        // The quotes are part of the argument's own text and are there even when the folder has no
        // space, as with D:\ARK\cluster.
        const QStringList options = {
            QStringLiteral("-clusterid=") + QString::fromUtf8(c.id),
            QStringLiteral("-ClusterDirOverride=\"%1\"").arg(QString::fromUtf8(c.passed)),
            QStringLiteral("-NoTransferFromFiltering"),
        };
        EXPECT_EQ(command, build_start_cmd(ServerSettings(), EXE) + options);
        EXPECT_EQ(start_cmd_for_log(config, EXE), base + u' ' + options.join(u' '));

        // On Windows the raw command line holds the quotes exactly there.
        std::vector<std::string> arguments;
        for (const QString& argument : command) arguments.push_back(argument.toStdString());
        const std::string line = platform::windows_command_line(arguments);
        // windows_command_line must neither wrap this argument in a second pair of quotes nor
        // escape the inner ones. For the spaced folder the line has to contain
        // -ClusterDirOverride="C:\path with spaces\cluster" as it stands.
        EXPECT_TRUE(line.ends_with(" -WinLiveMaxPlayers=70 " + options.join(u' ').toStdString())) << line;
    }
    // The folder's separators are the system's own.
    const ServerSettings slashes =
        with({{ConfigKey::ClusterId, "x"}, {ConfigKey::ClusterDir, "/srv/ark/cluster/"}});
    // Index 4 is the folder option: executable, map argument, player limit, cluster ID, folder.
    // Using toNativeSeparators in the expected text lets the check hold on Windows, where '/'
    // becomes '\', and elsewhere, where it stays.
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
    // The comparison is exact, so "TRUE" counts as off. The cluster cases show that the switch
    // comes after -NoTransferFromFiltering.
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
        ServerSettings config = with({{ConfigKey::ExclusiveJoin, c.exclusive_join},
                                      {ConfigKey::Mods, "1,2"},
                                      {ConfigKey::AdminPassword, "pw"}});
        // The expected command starts from the same mods and password without ExclusiveJoin, so
        // the switch and the cluster flags are the only differences the test allows.
        QStringList expected =
            build_start_cmd(with({{ConfigKey::Mods, "1,2"}, {ConfigKey::AdminPassword, "pw"}}), EXE);
        if (c.cluster) {
            config.cluster_id = QStringLiteral("x");
            config.cluster_dir = QStringLiteral("/srv/ark/cluster");
            expected += cluster_flags;
        }
        if (c.added) expected << QStringLiteral("-exclusivejoin");
        EXPECT_EQ(build_start_cmd(config, EXE), expected);
        // Only this copy gets the mask. `expected` keeps the clear password, because the real
        // command must carry it.
        QStringList logged = expected;
        logged[1].replace(QStringLiteral("ServerAdminPassword=pw"),
                          QStringLiteral("ServerAdminPassword=") + PASSWORD_MASK);
        EXPECT_EQ(start_cmd_for_log(config, EXE), logged.join(u' '));
    }
}

TEST(LaunchCommand, ClusterFieldsThatCannotFormAClusterAreRefused) {
    // Built from the root path so that it is a complete path on the system running the test, for
    // example C:\ARK\cluster on Windows and /ARK/cluster elsewhere.
    const QString folder = QDir::toNativeSeparators(QDir::rootPath() + QStringLiteral("ARK/cluster"));
    const QString id_rule = QStringLiteral("集群ID只能包含英文字母、数字、- 和 _");
    // ID and folder belong together: both empty means no cluster, and either one alone is refused
    // with a message naming the empty field. "default" is refused in any letter case, yet
    // "default1" passes, so the whole ID is compared and not its beginning.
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
        ServerSettings config;
        // The fields are set directly, so the check sees exactly these texts, including the line
        // break and the stray quote.
        config.cluster_id = c.id;
        config.cluster_dir = c.folder;
        const auto problem = launch_options_problem(config);
        EXPECT_EQ(problem.value_or(QString()), c.problem);
    }
}

}  // namespace
