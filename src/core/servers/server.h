#pragma once

#include <QObject>

#include <memory>

#include "core/app/app_context.h"
#include "core/ini/ini_file.h"
#include "core/server/running_programs.h"

class ConfigStore;
class MaintenanceScheduler;
class ServerNotifications;
class OnlinePlayers;
class ServerConsole;
class ServerOperations;
class ServerSupervisor;
class SettingsReapply;
class SteamcmdLock;

// One dedicated server and all the tool keeps of it: its folders and files
// (the configuration, the INI working copies and the server's own copies),
// its configuration as the operator has it now, the supervisor of its
// process, the operations asked of it, its console, its maintenance schedule, who is online on it and the settings to
// write into its copies again once it has ended. Widgets show it and drive
// it; it knows none of them, so a tool can hold several.
//
// Nothing is logged while it is made: what it finds at start-up waits for
// start_watching(), once the log reaches the operator.
class Server : public QObject {
    Q_OBJECT
public:
    // The log and the clock are the tool's, shared by its servers:
    // what this server logs goes to `tool.log`, whatever sink that has when
    // the line comes; `tool.clock` is taken as it is now.
    // `paths` is this server's own table; `tool.paths` is not read.
    // `steamcmd` is the application folder's, shared with its other servers.
    Server(AppContext& tool, PathTable paths, SteamcmdLock& steamcmd, QObject* parent = nullptr);
    ~Server() override;

    // The operator's name for it, shown on the server list.
    const QString& name() const { return name_; }
    void set_name(const QString& name);

    // What this server's parts take: its own paths, the tool's log and clock.
    AppContext& context() { return context_; }
    const PathTable& paths() const { return context_.paths; }

    ConfigStore& config_store() { return *store_; }
    const ConfigStore& config_store() const { return *store_; }
    ServerSupervisor& supervisor() { return *supervisor_; }
    const ServerSupervisor& supervisor() const { return *supervisor_; }
    ServerOperations& operations() { return *operations_; }
    ServerConsole& console() { return *console_; }
    MaintenanceScheduler& scheduler() { return *scheduler_; }
    OnlinePlayers& players() { return *players_; }
    SettingsReapply& settings_reapply() { return *reapply_; }
    ServerNotifications& notifications() { return *notifications_; }

    // Start-up, in the order the operator reads it: what config.json could
    // not give, a server or an update of this folder that runs already
    // (taken over), then the settings its copies of the INI files set
    // otherwise than the working copies. Once, after the log is shown.
    // `running` may have looked for its programs already (see programs_sought).
    void start_watching(const RunningPrograms& running = RunningPrograms());
    // The programs start_watching looks for, with the system's separators.
    QStringList programs_sought() const;

signals:
    void name_changed();

private:
    // Logs which catalogue keys the server copy of `file` sets differently
    // from the working copy; nothing when none does or there is no readable
    // server copy.
    void log_server_copy_differences(IniFileKind file);

    AppContext context_;
    QString name_;
    // In the order they depend on one another; they go in reverse.
    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<ServerSupervisor> supervisor_;
    std::unique_ptr<ServerOperations> operations_;
    std::unique_ptr<ServerConsole> console_;
    std::unique_ptr<MaintenanceScheduler> scheduler_;
    std::unique_ptr<OnlinePlayers> players_;
    std::unique_ptr<SettingsReapply> reapply_;
    std::unique_ptr<ServerNotifications> notifications_;
};
