#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "core/config/server_settings.h"
#include "core/rcon/rcon_client.h"
#include "core/server/server_launch.h"

// What stands for a non-empty password in the logged command; the same for
// every password, so its length tells nothing.
extern const QString PASSWORD_MASK;

// Why the settings cannot be put into a launch command, as the tail of
// "无法启动服务器：" ("服务器名称不能包含 ?"); nothing when they can. The map
// options are one `?Key=Value` list, so a `?` or `"` in a text would cut an
// option short or add one; the ports, the player limit and the mods must
// have been read (see ServerSettings); the cluster's fields as
// cluster_problem checks them (the folder's writability is checked as the
// server starts).
std::optional<QString> launch_options_problem(const ServerSettings& settings);

// The server's launch command, the executable first: the map options, the
// player limit, when there are mods, the enabled ones in the list's order
// and the passive ones among them (see mod_arguments), in a cluster, its ID
// and its folder and, when only the whitelist may join, -exclusivejoin.
// Texts go in exactly as the settings hold them, numbers in plain digits
// (check them first with launch_options_problem: a number that was not read
// would go in empty), the folder as cluster_folder
// gives it, inside quotes of its own: `-ClusterDirOverride="<folder>"` on
// every system. The list is passed to the server as separate arguments, never
// through a command interpreter. RCON is turned on when there is an admin
// password, which it needs.
QStringList build_start_cmd(const ServerSettings& settings, const QString& server_exe);

// Whether the launch command turns RCON on: only with an admin password,
// which RCON needs.
bool rcon_enabled(const ServerSettings& settings);

// The command as the log shows it: arguments joined by single spaces without
// quoting, each non-empty password replaced by PASSWORD_MASK.
QString start_cmd_for_log(const ServerSettings& settings, const QString& server_exe);

// The server's console as the settings set it: the RCON port (0 when it was
// not read) and the admin password.
RconTarget rcon_target(const ServerSettings& settings);

// Everything a start of `server_exe` takes from the settings; the reason,
// as the tail of "无法启动服务器：", when they make no launch command.
std::variant<ServerLaunch, QString> server_launch(const ServerSettings& settings, const QString& server_exe);
