/*
 * Builds one server out of parts that share a single context_ and hold references to one another,
 * then runs its start-up pass. The constructor fixes the order in which the parts are made and
 * routes their lines to the tool's log; start_watching later reports load problems, takes over
 * what already runs and compares the INI copies. The name is set from outside after construction,
 * and the notifications ask for it through a callback.
 */
#include "core/servers/server.h"

#include <QDir>
#include <QTimeZone>

#include "core/config/config_store.h"
#include "core/maintenance/maintenance_scheduler.h"
#include "core/notify/server_notifications.h"
#include "core/server/online_players.h"
#include "core/server/server_console.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/server/settings_reapply.h"

namespace {

// How many keys a difference line names before it ends with "等".
constexpr int DIFFERENCE_KEYS_NAMED = 10;

}  // namespace

Server::Server(AppContext& tool, PathTable paths, SteamcmdLock& steamcmd, QObject* parent) : QObject(parent) {
    context_.paths = std::move(paths);
    // Taken once here, unlike the log, which is looked up again for each line.
    context_.clock = tool.clock;
    context_.free_space = tool.free_space;
    context_.steamcmd_poll_interval = tool.steamcmd_poll_interval;
    // Through the tool's log as it stands at each line: its panel is attached
    // after the servers are made, and goes before they do.
    context_.log.attach([&log = tool.log](const QString& line) { log(line); });

    // The order matters: the parts below are handed references to parts made above them, so moving
    // a line up would dereference a pointer that is still null.
    store_ = std::make_unique<ConfigStore>(context_.paths.config_file);
    supervisor_ = std::make_unique<ServerSupervisor>(context_, *store_);
    operations_ = std::make_unique<ServerOperations>(context_, *store_, *supervisor_, steamcmd);
    console_ = std::make_unique<ServerConsole>(context_, *supervisor_);
    scheduler_ = std::make_unique<MaintenanceScheduler>(context_, *store_, *supervisor_, *operations_, *console_,
                                                        QTimeZone::systemTimeZone());
    players_ = std::make_unique<OnlinePlayers>(context_, *supervisor_, *console_);
    reapply_ = std::make_unique<SettingsReapply>(context_, *supervisor_);
    // The name is passed as a callback because it is still empty here and set_name may change it
    // at any time.
    notifications_ = std::make_unique<ServerNotifications>(context_, *store_, [this] { return name_; });
    notifications_->watch(*supervisor_, *operations_, *scheduler_, *players_);
}

Server::~Server() = default;

void Server::set_name(const QString& name) {
    // An unchanged name emits nothing, so listeners can call back into set_name without looping.
    if (name == name_) return;
    name_ = name;
    emit name_changed();
}

void Server::start_watching(const RunningPrograms& running) {
    for (const QString& line : store_->load_problems()) context_.log(line);
    // Both adoptions read the same `running`, so a caller with several servers can go through the
    // process list once for all of them.
    supervisor_->adopt_running_server(running);
    operations_->adopt_running_update(running);
    log_server_copy_differences(IniFileKind::GameIni);
    log_server_copy_differences(IniFileKind::GameUserSettings);
}

// Reads only the path table, so it can be asked before start_watching in order to build the
// `running` passed there.
QStringList Server::programs_sought() const {
    return {QDir::toNativeSeparators(context_.paths.server_exe), QDir::toNativeSeparators(context_.paths.steamcmd_exe)};
}

void Server::log_server_copy_differences(IniFileKind file) {
    // Both copies are small: read again here rather than kept from the settings pages.
    const IniValueMap working_values =
        read_ini_values(ini_working_copy_path(file, context_.paths), ini_catalogue(file));
    const QStringList keys = server_copy_differences(file, working_values, context_.paths);
    if (keys.isEmpty()) return;
    // With 12 differing keys the line names the first 10 and ends with 等, while the count in it
    // still says 12.
    QString named = keys.mid(0, DIFFERENCE_KEYS_NAMED).join(QStringLiteral(", "));
    if (keys.size() > DIFFERENCE_KEYS_NAMED) named += QStringLiteral(" 等");
    context_.log(QStringLiteral("服务器配置中的 %1 有 %2 个配置项与本地副本不同：%3")
                     .arg(ini_file_name(file))
                     .arg(keys.size())
                     .arg(named));
}
