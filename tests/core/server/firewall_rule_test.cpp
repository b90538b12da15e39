/*
 * Checks the firewall rule for a server's game port, from its name to the log line about how
 * adding it went. The name, the netsh parameters and the outcome lines come from plain functions
 * and are compared with tables on every platform. The whole path goes through add_firewall_rule,
 * with a fake netsh put into the path table whose recorded runs show the command line it got. Off
 * Windows the fake must not run, and the log says so.
 */
#include "core/server/firewall_rule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/config/config_values.h"
#include "support/fake_program.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

using Outcome = platform::ElevatedRun::Outcome;

// The name stands between quotes on netsh's command line, so a quote inside it would end it early
// and turn the rest into further arguments. Quotes and control characters are dropped, not
// replaced: a tab between "tab" and "here" gives "tabhere".
TEST(FirewallRule, TheRuleIsNamedAfterTheServerWithoutWhatWouldEndItsQuotes) {
    struct Case {
        QString server;
        int port;
        QString rule;
    };
    // The name with %2 and %1 catches placeholders being filled one after the other, which would
    // put the port into the server's name. A trailing backslash is harmless to the closing quote
    // because " UDP 65535" follows it.
    const Case cases[] = {
        {QStringLiteral("方舟 一号"), 7777, QStringLiteral("Quorvane 方舟 一号 UDP 7777")},
        {QStringLiteral("say \"hi\""), 7779, QStringLiteral("Quorvane say hi UDP 7779")},
        {QStringLiteral("tab\there\nnew\x7f"), 1, QStringLiteral("Quorvane tabherenew UDP 1")},
        {QStringLiteral("100%2 %1"), 27015, QStringLiteral("Quorvane 100%2 %1 UDP 27015")},
        {QStringLiteral("a\\ \\"), 65535, QStringLiteral("Quorvane a\\ \\ UDP 65535")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firewall_rule_name(c.server, c.port), c.rule);
        // arg() with both strings fills the two places in one pass, so a %1 inside the rule name
        // stays as it is.
        EXPECT_EQ(firewall_rule_parameters(c.server, c.port),
                  QStringLiteral("advfirewall firewall add rule name=\"%1\" dir=in action=allow protocol=UDP localport=%2")
                      .arg(c.rule, QString::number(c.port)));
    }
}

// A refused prompt cannot be brought about in a test; what follows from it can.
TEST(FirewallRule, EachOutcomeHasItsLogLine) {
    const QString rule = QStringLiteral("Quorvane 方舟 UDP 7777");
    struct Case {
        platform::ElevatedRun run;
        QString line;
    };
    // The exit code counts only for Ended, where 0 is success and 1 a failure that names the code.
    const Case cases[] = {
        {{Outcome::Ended, 0, {}}, QStringLiteral("已添加防火墙规则：Quorvane 方舟 UDP 7777")},
        {{Outcome::Ended, 1, {}}, QStringLiteral("添加防火墙规则失败：netsh 退出代码 1")},
        {{Outcome::Cancelled, 0, {}}, QStringLiteral("已取消添加防火墙规则")},
        {{Outcome::Failed, 0, "The system cannot find the file specified."},
         QStringLiteral("添加防火墙规则失败：The system cannot find the file specified.")},
        {{Outcome::NotAvailable, 0, {}}, QStringLiteral("添加防火墙规则失败：仅在 Windows 上可用")},
    };
    for (const Case& c : cases) EXPECT_EQ(firewall_outcome_line(c.run, rule), c.line);
}

// Points the path table at a fake netsh in a folder of its own, so that the tests leave the
// machine's real firewall alone.
struct FakeNetsh {
    explicit FakeNetsh(TempAppDir& dir, const QString& exit_code = QStringLiteral("0"))
        : path(QDir(bin.path()).filePath(QStringLiteral("netsh.exe"))) {
        install_fake_program(path, {{QStringLiteral("exit_code"), exit_code}});
        dir.context.paths.netsh_program = path;
    }
    // Runs before the members are destroyed, so the fake is removed while its folder still exists.
    ~FakeNetsh() { remove_fake_program(path); }
    // Declared before path, which is built from this folder's name.
    QTemporaryDir bin;
    QString path;
};

// Adds the rule for the port the 游戏端口Port text reads as, and waits for its end.
void add_rule(TempAppDir& dir, const QString& server, const QString& port) {
    // The owner and the flag are locals, so the function waits for the callback before it returns.
    QObject owner;
    bool done = false;
    add_firewall_rule(dir.context, &owner, server, parse_port(port), [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
}

TEST(FirewallRule, NetshFromThePathTableGetsTheRuleOnItsCommandLine) {
    TempAppDir dir;
    FakeNetsh netsh(dir);
    add_rule(dir, QStringLiteral("方舟 \"一号\""), QStringLiteral("7777"));
    const auto runs = fake_program_runs(netsh.path);
    if (!on_windows()) {
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("添加防火墙规则失败：仅在 Windows 上可用")});
        return;
    }
    ASSERT_EQ(runs.size(), 1u);
    const QString parameters = QStringLiteral("advfirewall firewall add rule name=\"Quorvane 方舟 一号 UDP 7777\" "
                                              "dir=in action=allow protocol=UDP localport=7777");
    // Only the end is compared, since the program's own path comes first.
    EXPECT_TRUE(runs[0].command_line.endsWith(u' ' + parameters)) << runs[0].command_line.toStdString();
    // As the program splits them: the quotes are gone and the name with its spaces is a single
    // argument.
    EXPECT_EQ(runs[0].args, (QStringList{QStringLiteral("advfirewall"), QStringLiteral("firewall"), QStringLiteral("add"),
                                         QStringLiteral("rule"), QStringLiteral("name=Quorvane 方舟 一号 UDP 7777"),
                                         QStringLiteral("dir=in"), QStringLiteral("action=allow"),
                                         QStringLiteral("protocol=UDP"), QStringLiteral("localport=7777")}));
    EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("已添加防火墙规则：Quorvane 方舟 一号 UDP 7777")});
}

TEST(FirewallRule, NetshsFailureIsLogged) {
    // Elsewhere the run ends as not available, and no exit code is ever seen.
    if (!on_windows()) GTEST_SKIP() << "netsh runs only on Windows";
    TempAppDir dir;
    FakeNetsh netsh(dir, QStringLiteral("1"));
    add_rule(dir, QStringLiteral("一号"), QStringLiteral("7777"));
    EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("添加防火墙规则失败：netsh 退出代码 1")});
}

TEST(FirewallRule, AGamePortThatIsNoPortAsksNothing) {
    TempAppDir dir;
    FakeNetsh netsh(dir);
    // Not a number, empty, and one step outside each end of 1-65535.
    for (const QString& port : {QStringLiteral("77a7"), QString(), QStringLiteral("0"), QStringLiteral("65536")}) {
        dir.log_lines.clear();
        add_rule(dir, QStringLiteral("一号"), port);
        // The same line on every platform: the port is checked before it matters whether netsh can
        // run.
        EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("添加防火墙规则失败：游戏端口Port必须是 1-65535 之间的整数")});
    }
    EXPECT_TRUE(fake_program_runs(netsh.path).empty());
}

}  // namespace
