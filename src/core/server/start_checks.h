#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What this machine has to offer a server before it starts, each problem as
// the tail of "无法启动服务器：". Both are looked at just before the process
// starts, after the look for a server of the folder that already runs: that
// one holds the ports itself.

// The Visual C++ runtime's files that the server loads from the system
// folder, in the order they are looked for.
QStringList runtime_files();

// "缺少 Microsoft Visual C++ 运行库（<file>），请先安装" for the first of
// runtime_files that `system_dir` lacks; nothing when all are there or when
// there is no system folder to look in (off Windows).
std::optional<QString> missing_runtime(const QString& system_dir);

// "端口 <port> 已被其他程序占用" for the game port (UDP) or, when it is not
// 0, the RCON port (TCP), whichever another program holds (see
// platform::port_taken); nothing when both are free.
std::optional<QString> taken_port(int game_port, int rcon_port);
