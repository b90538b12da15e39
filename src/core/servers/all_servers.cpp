#include "core/servers/all_servers.h"

#include <algorithm>

#include "core/config/config_store.h"
#include "core/server/operation/step.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"

bool server_stopping(const Server& server) {
    const ServerSupervisor& supervisor = server.supervisor();
    switch (supervisor.state()) {
        case ServerState::Stopping:
            return true;
        case ServerState::Saving:
            // A backup saves the world too, and the server runs on.
            return supervisor.operation() && supervisor.operation()->ends_server();
        default:
            return false;
    }
}

StartInTurn::StartInTurn(AppContext& tool, std::vector<Server*> servers, QObject* parent)
    : QObject(parent), tool_(tool) {
    // Those that can start now do not wait for another's stop.
    const auto stopping = std::stable_partition(
        servers.begin(), servers.end(), [](const Server* server) { return !server_stopping(*server); });
    first_stopping_ = static_cast<std::size_t>(stopping - servers.begin());
    servers_.assign(servers.begin(), servers.end());
}

void StartInTurn::begin() {
    if (!announce_) tool_.log(QStringLiteral("正在依次启动 %1 台服务器").arg(servers_.size()));
    for (std::size_t i = first_stopping_; i < servers_.size(); ++i)
        if (servers_[i]) tool_.log(QStringLiteral("%1 正在停止，停止后将启动").arg(servers_[i]->name()));
    start_next();
}

void StartInTurn::cancel() {
    next_ = servers_.size();
    turn_over(turn_);
}

void StartInTurn::start_next() {
    disconnect(watch_);
    const quint64 turn = ++turn_;
    while (next_ < servers_.size() && !servers_[next_]) ++next_;  // taken off the list meanwhile
    if (next_ >= servers_.size()) {
        emit finished();
        return;
    }
    const bool was_stopping = next_ >= first_stopping_;
    Server& server = *servers_[next_++];
    if (!server_stopping(server)) {
        take_turn(server, turn, was_stopping);
        return;
    }
    // Its stop is over once the supervisor has let go of it; looked at
    // after the signal, as the stop ends just after the server's state says so.
    watch_ = connect(
        &server.supervisor(), &ServerSupervisor::state_changed, this,
        [this, turn, server = QPointer<Server>(&server)] {
            if (turn != turn_) return;
            if (!server) {
                turn_over(turn);
                return;
            }
            if (server_stopping(*server)) return;
            disconnect(watch_);
            take_turn(*server, turn, true);
        },
        Qt::QueuedConnection);
}

void StartInTurn::take_turn(Server& server, quint64 turn, bool was_stopping) {
    ServerSupervisor& supervisor = server.supervisor();
    if (announce_) tool_.log(announce_(server));
    // What followed the stop (a restart, an update) may be starting it already.
    if (!was_stopping || supervisor.at_rest()) server.operations().start();
    if (supervisor.state() == ServerState::Running || supervisor.at_rest()) {
        // Running already, or refused (the box says why): the next one's turn.
        turn_over(turn);
        return;
    }
    watch_ = connect(&supervisor, &ServerSupervisor::state_changed, this, [this, turn, &supervisor] {
        if (supervisor.state() == ServerState::Running || supervisor.at_rest()) turn_over(turn);
    });
    tool_.clock->call_after(server.config_store().settings().ready_wait, this,
                            [this, turn] { turn_over(turn); });
}

void StartInTurn::turn_over(quint64 turn) {
    if (turn != turn_) return;
    // Not from within the server's own signal.
    QMetaObject::invokeMethod(this, &StartInTurn::start_next, Qt::QueuedConnection);
    ++turn_;
}

StopTogether::StopTogether(AppContext& tool, std::vector<Server*> servers, QObject* parent)
    : QObject(parent), tool_(tool), servers_(servers.begin(), servers.end()) {}

void StopTogether::begin() {
    for (const auto& server : servers_) {
        connect(&server->supervisor(), &ServerSupervisor::state_changed, this, &StopTogether::look,
                Qt::QueuedConnection);
        server->operations().stop();
    }
    look();
}

void StopTogether::look() {
    if (done_) return;
    int stopped = 0;
    for (const auto& server : servers_) {
        if (!server) continue;
        if (!server->supervisor().at_rest()) return;
        ++stopped;
    }
    done_ = true;
    tool_.log(QStringLiteral("已停止 %1 台服务器").arg(stopped));
    emit finished();
}
