#include "core/servers/all_servers.h"

#include "core/config/config_store.h"
#include "core/server/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"

StartInTurn::StartInTurn(AppContext& tool, std::vector<Server*> servers, QObject* parent)
    : QObject(parent), tool_(tool), servers_(servers.begin(), servers.end()) {}

void StartInTurn::begin() {
    if (!announce_) tool_.log(QStringLiteral("正在依次启动 %1 台服务器").arg(servers_.size()));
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
    Server& server = *servers_[next_++];
    ServerSupervisor& supervisor = server.supervisor();
    if (announce_) tool_.log(announce_(server));
    server.operations().start();
    if (supervisor.state() == ServerState::Running || supervisor.at_rest()) {
        // Running already, or refused (the box says why): the next one's turn.
        turn_over(turn);
        return;
    }
    watch_ = connect(&supervisor, &ServerSupervisor::state_changed, this, [this, turn, &supervisor] {
        if (supervisor.state() == ServerState::Running || supervisor.at_rest()) turn_over(turn);
    });
    tool_.clock->call_after(server.config_store().ready_wait(), this, [this, turn] { turn_over(turn); });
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
