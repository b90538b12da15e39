#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "core/app/app_context.h"

class Server;

// The server is on its way to stopped: the stop of a "停止", or the stop
// that begins a restart or an update.
bool server_stopping(const Server& server);

// "全部启动": the servers start one after another, each once the one before it
// is ready for players (loading takes much of the machine), or has been
// loading for as long as its configuration lets it before the log warns;
// one whose start was refused or failed passes the turn at once. Logged as
// "正在依次启动 N 台服务器" in the tool's log. A server still stopping
// ("{name} 正在停止，停止后将启动" in the log) takes its turn after the
// others, once its stop has ended: started if it is then at rest, waited
// for if what followed the stop starts it anyway.
class StartInTurn : public QObject {
    Q_OBJECT
public:
    StartInTurn(AppContext& tool, std::vector<Server*> servers, QObject* parent = nullptr);
    // Instead of the one line for all, each server's `line` as its turn comes.
    void announce_each(std::function<QString(const Server&)> line) { announce_ = std::move(line); }
    void begin();
    // No further server is started.
    void cancel();

signals:
    void finished();

private:
    void start_next();
    void take_turn(Server& server, quint64 turn, bool was_stopping);
    void turn_over(quint64 turn);

    AppContext& tool_;
    std::vector<QPointer<Server>> servers_;
    std::function<QString(const Server&)> announce_;
    std::size_t next_ = 0;
    // Those from here on were stopping when the start was asked for.
    std::size_t first_stopping_ = 0;
    quint64 turn_ = 0;
    QMetaObject::Connection watch_;
};

// "全部停止": every server stops at once, each saving first; once all have
// stopped, "已停止 N 台服务器" in the tool's log.
class StopTogether : public QObject {
    Q_OBJECT
public:
    StopTogether(AppContext& tool, std::vector<Server*> servers, QObject* parent = nullptr);
    void begin();

signals:
    void finished();

private:
    void look();

    AppContext& tool_;
    std::vector<QPointer<Server>> servers_;
    bool done_ = false;
};
