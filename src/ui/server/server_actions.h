#pragma once

#include <QString>

#include <functional>

struct AppContext;
class MessageBoxes;
class ConfigStore;
class ServerConsole;
class ServerOperations;
class ServerSupervisor;
class ServerTab;
struct PathTable;

// Connects the tab's requests: "启动", "停止", "重启" and "下载/更新" to the
// server's operations, the RCON line and its quick buttons to the server's
// console, "安装证书" and "?" to the certificate installer. Runs still under
// way when the tab goes are no longer reported.
void connect_server_actions(AppContext& context, MessageBoxes& boxes, ServerTab& tab, const ConfigStore& config,
                            ServerSupervisor& supervisor, ServerOperations& operations, ServerConsole& console);

// "添加防火墙规则": the rule for the game port as the settings hold it, named
// after the server as `server_name` gives it then; one at a time, a press
// meanwhile is passed over. The outcome goes to the log.
void connect_firewall_button(AppContext& context, ServerTab& tab, const ConfigStore& config,
                             std::function<QString()> server_name);

// "管理员列表" and "白名单": each opens its list's editor over the tab, its
// file as it is then; a press while the file is being read is passed over.
// A whitelist saved while the server runs reaches it through `console`.
void connect_player_id_list_buttons(ServerTab& tab, MessageBoxes& boxes, const PathTable& paths,
                                    ServerSupervisor& supervisor, ServerConsole& console);
