/*
 * Builds a netsh command that opens one UDP port and runs it with administrator rights in the
 * background. The rule's name comes from one function for both the command line and the log line,
 * so the two agree. add_firewall_rule checks the port, builds the texts on the calling thread,
 * leaves the waiting to a background run and turns the result into a log line before calling done.
 */
#include "core/server/firewall_rule.h"

#include <QDir>

#include "core/app/app_context.h"
#include "core/app/run_in_background.h"

QString firewall_rule_name(const QString& server_name, int port) {
    QString name;
    for (const QChar c : server_name) {
        if (c != u'"' && c.category() != QChar::Other_Control) name += c;
    }
    // One arg() for both: a "%2" in the name stays as it is.
    return QStringLiteral("Quorvane %1 UDP %2").arg(name, QString::number(port));
}

QString firewall_rule_parameters(const QString& server_name, int port) {
    return QStringLiteral("advfirewall firewall add rule name=\"%1\" dir=in action=allow protocol=UDP localport=%2")
        .arg(firewall_rule_name(server_name, port), QString::number(port));
}

QString firewall_outcome_line(const platform::ElevatedRun& run, const QString& rule_name) {
    using Outcome = platform::ElevatedRun::Outcome;
    const QString failed = QStringLiteral("添加防火墙规则失败：");
    switch (run.outcome) {
        case Outcome::Ended:
            if (run.exit_code == 0) return QStringLiteral("已添加防火墙规则：") + rule_name;
            return failed + QStringLiteral("netsh 退出代码 %1").arg(run.exit_code);
        case Outcome::Cancelled: return QStringLiteral("已取消添加防火墙规则");
        case Outcome::Failed: return failed + QString::fromStdString(run.error);
        case Outcome::NotAvailable: return failed + QStringLiteral("仅在 Windows 上可用");
    }
    return failed;
}

void add_firewall_rule(AppContext& context, QObject* owner, const QString& server_name,
                       std::optional<quint16> game_port, std::function<void()> done) {
    if (!game_port) {
        context.log(QStringLiteral("添加防火墙规则失败：游戏端口Port必须是 1-65535 之间的整数"));
        // Called before the function returns here, while the other path calls it later, so the
        // caller must be ready for both.
        done();
        return;
    }
    const int port = *game_port;
    const QString rule = firewall_rule_name(server_name, port);
    const std::string netsh = QDir::toNativeSeparators(context.paths.netsh_program).toStdString();
    const std::string parameters = firewall_rule_parameters(server_name, port).toStdString();
    // The worker gets copies of two plain strings and leaves context alone; the second lambda
    // holds context by reference, so it must outlive owner.
    run_in_background(
        owner,
        [netsh, parameters] { return platform::run_elevated(netsh, parameters); },
        [&context, rule, done = std::move(done)](const platform::ElevatedRun& run) {
            context.log(firewall_outcome_line(run, rule));
            done();
        });
}
