#pragma once

#include <QString>

#include <vector>

class ConfigStore;
class MessageBoxes;
class ServerOperations;
class ServerSupervisor;

// The operator's requests to one server, with the questions they need
// asked first. Core refuses or carries them out and says so in notices; here
// the window looks first, so that nobody is asked about a request that
// would be refused, and core looks again after the answer: while a box was
// open a crash restart or the schedule may have begun something.

// "启动": a password that could not be unsealed would start the server without it.
void request_start(MessageBoxes& boxes, ServerOperations& operations, const ConfigStore& config);
// The same questions for a start that comes later ("全部启动"): false when
// the start would be refused (the box says why) or the operator says no.
bool ready_to_start(MessageBoxes& boxes, ServerOperations& operations, const ConfigStore& config);
// The questions alone, for a server that starts once its stop is over; core
// looks for a refusal then.
bool confirm_start_later(MessageBoxes& boxes, const ConfigStore& config);
void request_restart(MessageBoxes& boxes, ServerOperations& operations, const ConfigStore& config);
// "下载/更新": a running server is stopped for it, if the operator agrees;
// without steamcmd.exe the operator is asked whether to download it first.
void request_update(MessageBoxes& boxes, ServerOperations& operations, const ServerSupervisor& supervisor);
// "恢复所选备份".
void request_restore(MessageBoxes& boxes, ServerOperations& operations, const QString& zip_path);

enum class CloseAnswer { Close, Stay, CloseWhenStopped };
// What closing the tool should do now; asks the operator where it matters.
// Closing never stops the server; during a stop the window waits for its end.
CloseAnswer ask_before_close(MessageBoxes& boxes, ServerSupervisor& supervisor);
// The same for several servers: the running ones in one question
// ("有 N 台服务器仍在运行…"), then each one under way as above. Nothing is
// done to any server until every question is answered: a "否" to any
// leaves them all as they were.
CloseAnswer ask_before_close(MessageBoxes& boxes, const std::vector<ServerSupervisor*>& supervisors);
