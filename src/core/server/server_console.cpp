/*
 * Passes console commands to the running server and logs the exchange with the admin password
 * masked. A broadcast is rewritten as a ServerChat command and takes the same path as typed text,
 * through run_command(). That in turn goes through send(), which turns a command away when there
 * is no server process or no password, and otherwise gives the supervisor's RCON client the
 * current target first.
 */
#include "core/server/server_console.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/app/app_context.h"
#include "core/server/launch_command.h"
#include "core/server/server_supervisor.h"

namespace {

// "DoExit", also behind the game's cheat prefixes, in any letter case.
bool is_exit_command(const QString& command) {
    QStringList words = command.simplified().split(u' ', Qt::SkipEmptyParts);
    // "admincheat DoExit" loses its first word and leaves "DoExit"; a lone "cheat" leaves an empty
    // list, which the size test below must catch before front().
    while (!words.isEmpty() && (words.front().compare(QStringLiteral("admincheat"), Qt::CaseInsensitive) == 0 ||
                                words.front().compare(QStringLiteral("cheat"), Qt::CaseInsensitive) == 0))
        words.removeFirst();
    return words.size() == 1 && words.front().compare(QStringLiteral("DoExit"), Qt::CaseInsensitive) == 0;
}

}  // namespace

ServerConsole::ServerConsole(AppContext& context, ServerSupervisor& supervisor, QObject* parent)
    : QObject(parent), context_(context), supervisor_(supervisor) {}

void ServerConsole::run_command(const QString& command) {
    // Copied, because the masking runs again when the answer arrives, and the target may have
    // changed by then.
    const QString password = supervisor_.rcon_target().password;
    const auto masked = [password](QString text) {
        // Replacing an empty string would insert the mask between all characters.
        if (!password.isEmpty()) text.replace(password, PASSWORD_MASK);
        return text;
    };
    if (!supervisor_.server_running()) {
        context_.log(QStringLiteral("服务器未在运行"));
        return;
    }
    context_.log(QStringLiteral("> ") + masked(command));
    // Told before sending: the server may be gone before an answer arrives.
    if (is_exit_command(command)) supervisor_.expect_exit_from_console();
    send(command, ANSWER_WAIT, this, [this, masked](const RconReply& reply) {
        if (!reply.ok()) {
            context_.log(QStringLiteral("RCON 错误：") + reply.error);
            return;
        }
        const QStringList lines = reply.text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
        for (const QString& line : lines)
            if (!line.trimmed().isEmpty()) context_.log(masked(line));
    });
}

void ServerConsole::broadcast(const QString& text) {
    QString line = text;
    line.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    run_command(QStringLiteral("ServerChat ") + line.trimmed());
}

void ServerConsole::send(const QString& command, std::chrono::milliseconds answer_wait, QObject* context,
                         std::function<void(const RconReply&)> done) {
    // Both refusals run `done` before send() returns.
    if (!supervisor_.server_running()) {
        done(RconReply{{}, QStringLiteral("服务器未在运行")});
        return;
    }
    const RconTarget& target = supervisor_.rcon_target();
    if (target.password.isEmpty()) {
        done(RconReply{{}, QStringLiteral("未设置管理员密码，RCON 未开启")});
        return;
    }
    supervisor_.rcon().set_target(target);
    supervisor_.rcon().send(command, answer_wait, context, std::move(done));
}
