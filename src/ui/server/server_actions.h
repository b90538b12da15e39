#pragma once

struct AppContext;
class MessageBoxes;
class ConfigStore;
class ServerConsole;
class ServerOperations;
class ServerSupervisor;
class ServerTab;

// Connects the tab's action buttons: "启动", "停止", "重启" and "下载/更新" to
// the server's operations, the RCON line and its quick buttons to the server's
// console, "安装证书" and "?" to the certificate installer. Runs still
// under way when the tab goes are no longer reported.
void connect_server_actions(AppContext& context, MessageBoxes& boxes, ServerTab& tab, const ConfigStore& config,
                            ServerSupervisor& supervisor, ServerOperations& operations, ServerConsole& console);
