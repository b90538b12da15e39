/*
 * Polls the server console for the number of players while the server runs. A change to Running
 * begins a numbered series of asks, in which ask() sends the command and schedules the next ask;
 * leaving Running raises the number, so timers and answers of the old series do nothing. Results
 * and failures go through set_count(), which emits changed().
 */
#include "core/server/player_count.h"

#include <QRegularExpression>

#include "core/app/app_context.h"
#include "core/server/server_console.h"
#include "core/server/server_supervisor.h"

// A line counts when it has digits, a dot and then something that is not blank: "0. Name, id"
// counts, a bare "3." does not.
int count_player_lines(const QString& answer) {
    static const QRegularExpression player_line(QStringLiteral("^\\s*\\d+\\.\\s*\\S"));
    int players = 0;
    for (const QString& line : answer.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r"))))
        if (player_line.match(line).hasMatch()) ++players;
    return players;
}

PlayerCount::PlayerCount(AppContext& context, ServerSupervisor& supervisor, ServerConsole& console, QObject* parent)
    : QObject(parent), context_(context), console_(&console) {
    connect(&supervisor, &ServerSupervisor::state_changed, this, &PlayerCount::on_state_changed);
    // The server may already be running when this object is made, and no signal would tell of it.
    on_state_changed(supervisor.state());
}

QString PlayerCount::text() const {
    return QStringLiteral("在线玩家: ") + (count_ ? QString::number(*count_) : QStringLiteral("-"));
}

void PlayerCount::on_state_changed(ServerState state) {
    const bool running = state == ServerState::Running;
    if (running && !polling_) {
        polling_ = true;
        failure_logged_ = false;
        // A server just started answers only once it is up; the first ask
        // waits one interval like the others.
        const std::uint64_t run = ++run_;
        context_.clock->call_after(INTERVAL, this, [this, run] { ask(run); });
    } else if (!running && polling_) {
        polling_ = false;
        ++run_;
        set_count(std::nullopt);
    }
}

void PlayerCount::ask(std::uint64_t run) {
    if (run != run_ || !console_) return;
    console_->send(QStringLiteral("ListPlayers"), ANSWER_WAIT, this, [this, run](const RconReply& reply) {
        // Checked again because the server may have stopped, or stopped and started, between the
        // ask and its answer.
        if (run != run_) return;
        if (reply.ok()) {
            failure_logged_ = false;
            set_count(count_player_lines(reply.text));
        } else {
            if (!std::exchange(failure_logged_, true))
                context_.log(QStringLiteral("无法获取在线玩家：") + reply.error);
            set_count(std::nullopt);
        }
    });
    // Scheduled without waiting for the answer, so a failed ask does not end the series. The 10
    // seconds given to send() are shorter than the 60 between asks.
    context_.clock->call_after(INTERVAL, this, [this, run] { ask(run); });
}

void PlayerCount::set_count(std::optional<int> count) {
    if (count == count_) return;
    count_ = count;
    emit changed();
}
