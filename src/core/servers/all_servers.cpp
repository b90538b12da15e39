#include "core/servers/all_servers.h"

#include <QPointer>
#include <algorithm>
#include <chrono>

#include "core/config/config_store.h"
#include "core/server/operation/step.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server.h"
#include "core/tasks/task_groups.h"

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

namespace {

// A task about one server of the list, which may be taken off the list (and
// destroyed) while the task waits: it is then done.
class ServerTask : public Task {
public:
    ServerTask(AppContext& tool, Server& server) : Task(*tool.clock), server_(&server) {}

protected:
    // Looks again at every change of the server's state, after the signal:
    // a stop ends just after the state says so.
    void look_on_changes() {
        if (!server_) return;
        connect(&server_->supervisor(), &ServerSupervisor::state_changed, this, &ServerTask::look,
                Qt::QueuedConnection);
        connect(server_, &QObject::destroyed, this, &ServerTask::look, Qt::QueuedConnection);
    }
    virtual void look() = 0;
    // Not from within the server's own signal: what comes next may act on it.
    void done() {
        QMetaObject::invokeMethod(
            this, [this] { succeed(); }, Qt::QueuedConnection);
    }

    QPointer<Server> server_;
};

// Waits for the server's stop to end, when it is stopping.
class UntilStopped : public ServerTask {
public:
    using ServerTask::ServerTask;
    bool waited() const { return waited_; }

protected:
    void run() override {
        look_on_changes();
        look();
    }
    void look() override {
        if (!running()) return;
        if (!server_ || !server_stopping(*server_))
            succeed();
        else
            waited_ = true;
    }

private:
    bool waited_ = false;
};

// Starts the server (unless what followed its stop starts it anyway) and
// waits until it is ready, or at rest again: refused, failed or stopped.
class StartUntilReady : public ServerTask {
public:
    StartUntilReady(AppContext& tool, Server& server, std::function<bool()> was_stopping,
                    std::function<QString(const Server&)> announce)
        : ServerTask(tool, server),
          tool_(tool),
          was_stopping_(std::move(was_stopping)),
          announce_(std::move(announce)) {}

protected:
    void run() override {
        if (!server_) {
            done();
            return;
        }
        const ServerSupervisor& supervisor = server_->supervisor();
        if (announce_) tool_.log(announce_(*server_));
        if (!was_stopping_() || supervisor.at_rest()) server_->operations().start();
        look_on_changes();
        look();
    }
    void look() override {
        if (!running()) return;
        if (!server_) {
            succeed();
            return;
        }
        const ServerSupervisor& supervisor = server_->supervisor();
        if (supervisor.state() == ServerState::Running || supervisor.at_rest()) done();
    }

private:
    AppContext& tool_;
    std::function<bool()> was_stopping_;
    std::function<QString(const Server&)> announce_;
};

// Stops the server and waits until it is at rest.
class StopUntilAtRest : public ServerTask {
public:
    using ServerTask::ServerTask;

protected:
    void run() override {
        if (!server_) {
            succeed();
            return;
        }
        look_on_changes();
        server_->operations().stop();
        look();
    }
    void look() override {
        if (!running()) return;
        if (!server_ || server_->supervisor().at_rest()) succeed();
    }
};

// The turn of one server of "全部启动". A server stopping when its turn
// comes (whether or not it was when "全部启动" was pressed) is waited for;
// the ready wait is the one its configuration gives, counted from its start,
// not from the end of its stop.
std::unique_ptr<Task> turn_of(AppContext& tool, Server& server, bool was_stopping,
                              std::function<QString(const Server&)> announce) {
    auto turn = std::make_unique<Sequence>(*tool.clock);
    auto until_stopped = std::make_unique<UntilStopped>(tool, server);
    const UntilStopped* stop = until_stopped.get();
    turn->then(std::move(until_stopped));
    const auto ready_wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(server.config_store().settings().ready_wait);
    // The server's own wait says in its log that it takes too long.
    turn->then(std::make_unique<WithTimeout>(
        *tool.clock,
        std::make_unique<StartUntilReady>(
            tool, server, [was_stopping, stop] { return was_stopping || stop->waited(); },
            std::move(announce)),
        ready_wait, QStringLiteral("服务器未在规定时间内就绪")));
    return turn;
}

// Logs when it runs: a group's lines come as it gets there, not as it is made.
std::unique_ptr<Task> log_task(AppContext& tool, std::function<QStringList()> lines) {
    return std::make_unique<CallTask>(*tool.clock, [&tool, lines = std::move(lines)] {
        for (const QString& line : lines()) tool.log(line);
        return QString();
    });
}

}  // namespace

std::unique_ptr<Task> start_in_turn(AppContext& tool, std::vector<Server*> servers,
                                    std::function<QString(const Server&)> announce) {
    // Those that can start now do not wait for another's stop.
    const auto stopping = std::stable_partition(
        servers.begin(), servers.end(), [](const Server* server) { return !server_stopping(*server); });
    QStringList lines;
    if (!announce) lines << QStringLiteral("正在依次启动 %1 台服务器").arg(servers.size());
    for (auto it = stopping; it != servers.end(); ++it)
        lines << QStringLiteral("%1 正在停止，停止后将启动").arg((*it)->name());

    // Each turn's failure (refused, failed, not ready in time) passes the
    // turn: the server has said why itself.
    auto all = std::make_unique<Sequence>(*tool.clock, Sequence::OnFailure::GoOn);
    all->then(log_task(tool, [lines] { return lines; }));
    for (auto it = servers.begin(); it != servers.end(); ++it)
        all->then(turn_of(tool, **it, it >= stopping, announce));
    return all;
}

std::unique_ptr<Task> stop_together(AppContext& tool, const std::vector<Server*>& servers) {
    auto stops = std::make_unique<Parallel>(*tool.clock);
    std::vector<QPointer<Server>> watched;
    for (Server* server : servers) {
        stops->with(std::make_unique<StopUntilAtRest>(tool, *server));
        watched.emplace_back(server);
    }
    auto all = std::make_unique<Sequence>(*tool.clock);
    all->then(std::move(stops)).then(log_task(tool, [watched] {
        const auto stopped =
            std::count_if(watched.begin(), watched.end(), [](const auto& server) { return server; });
        return QStringList{QStringLiteral("已停止 %1 台服务器").arg(stopped)};
    }));
    return all;
}
