#pragma once

#include <QString>
#include <QStringList>

#include "core/config/tool_config.h"

// What stands for a non-empty password in the logged command; the same for
// every password, so its length tells nothing.
extern const QString PASSWORD_MASK;

// The server's launch command, the executable first: the map options, the
// player limit and, when there are mods, the mod list. Values go in exactly
// as the configuration holds them; the list is passed to the server as
// separate arguments, never through a command interpreter.
QStringList build_start_cmd(const ToolConfig& config, const QString& server_exe);

// The command as the log shows it: arguments joined by single spaces without
// quoting, each non-empty password replaced by PASSWORD_MASK.
QString start_cmd_for_log(const ToolConfig& config, const QString& server_exe);
