#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/app/app_context.h"
#include "core/tasks/task.h"

class Server;

// The server is on its way to stopped: the stop of a "停止", or the stop
// that begins a restart or an update.
bool server_stopping(const Server& server);

// "全部启动": the servers start one after another, each once the one before it
// is ready for players (loading takes much of the machine), or has been
// loading for as long as its configuration lets it before the log warns;
// one whose start was refused or failed passes the turn at once. Logged as
// "正在依次启动 N 台服务器" in the tool's log, unless `announce` gives each
// server's own line as its turn comes. A server still stopping
// ("{name} 正在停止，停止后将启动" in the log) takes its turn after the
// others, once its stop has ended: started if it is then at rest, waited for
// if what followed the stop starts it anyway. Logs its lines when started;
// destroying it starts no further server.
std::unique_ptr<Task> start_in_turn(AppContext& tool, std::vector<Server*> servers,
                                    std::function<QString(const Server&)> announce = {});

// "全部停止": every server stops at once, each saving first; once all have
// stopped, "已停止 N 台服务器" in the tool's log.
std::unique_ptr<Task> stop_together(AppContext& tool, const std::vector<Server*>& servers);
