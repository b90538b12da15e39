#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "core/config/tool_config.h"
#include "core/rcon/rcon_client.h"
#include "core/server/server_launch.h"

// What stands for a non-empty password in the logged command; the same for
// every password, so its length tells nothing.
extern const QString PASSWORD_MASK;

// Why the configuration cannot be put into a launch command, as the tail of
// "无法启动服务器：" ("服务器名称不能包含 ?"); nothing when it can. The map
// options are one `?Key=Value` list, so a `?` or `"` in a value would cut an
// option short or add one; numbers must be plain ASCII digits in range; the
// cluster's fields as cluster_problem checks them (the folder's writability
// is checked as the server starts).
std::optional<QString> launch_options_problem(const ToolConfig& config);

// The server's launch command, the executable first: the map options, the
// player limit, when there are mods, the mod list, in a cluster, its ID
// and its folder and, when only the whitelist may join, -exclusivejoin. Values go in exactly as the configuration holds them (check
// them first with launch_options_problem), the folder as cluster_folder
// gives it, inside quotes of its own: `-ClusterDirOverride="<folder>"` on
// every system. The list is passed to the server as separate arguments, never
// through a command interpreter. RCON is turned on when there is an admin
// password, which it needs.
QStringList build_start_cmd(const ToolConfig& config, const QString& server_exe);

// Whether the launch command turns RCON on: only with an admin password,
// which RCON needs.
bool rcon_enabled(const ToolConfig& config);

// The command as the log shows it: arguments joined by single spaces without
// quoting, each non-empty password replaced by PASSWORD_MASK.
QString start_cmd_for_log(const ToolConfig& config, const QString& server_exe);

// The server's console as the configuration sets it: the RCON port and the admin password.
RconTarget rcon_target(const ToolConfig& config);

// Everything a start of `server_exe` takes from the configuration; the
// reason, as the tail of "无法启动服务器：", when it makes no launch command.
std::variant<ServerLaunch, QString> server_launch(const ToolConfig& config, const QString& server_exe);
