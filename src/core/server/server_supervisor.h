#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "core/app/notice.h"
#include "core/config/tool_config.h"
#include "core/rcon/rcon_client.h"
#include "core/server/operation/step.h"
#include "core/server/server_log.h"
#include "core/server/server_process.h"
#include "core/server/steps/save_world_step.h"

struct AppContext;
class ConfigStore;

// What the status line shows: the process's state, or what the tool is doing
// to the server while an operation runs.
// Loading: the process runs but players cannot join yet (its log has not said
// that it is ready, and its console has not answered); for every request it
// counts as running.
enum class ServerState { Stopped, Starting, Loading, Running, Saving, Stopping, Updating, BackingUp, Restoring };

// The state as the operator reads it: "已停止", "正在启动", ...
QString server_state_text(ServerState state);

// The one owner of the dedicated server's life: its process, found running or
// started here, and the watch on its end; an end the tool did not ask for is
// a crash, answered by an automatic restart when the operator allows it and
// the server has not crashed too often. Every operation on the server runs
// here, one at a time, as steps (ServerOperations builds them); a request
// that would overlap another is refused with a sentence that says what runs.
//
// The server outlives the tool: destroying the supervisor lets go of the
// process without stopping it, and a later supervisor finds it again.
class ServerSupervisor : public QObject {
    Q_OBJECT
public:
    // After a request from outside (console close, terminate), how long the
    // server has to end before the next, harder one.
    static constexpr std::chrono::milliseconds STOP_WAIT{10'000};
    static constexpr std::chrono::milliseconds RESTART_DELAY{1'000};
    static constexpr std::chrono::milliseconds CRASH_RESTART_DELAY{10'000};
    static constexpr std::chrono::milliseconds CRASH_WINDOW{15 * 60'000};
    static constexpr int CRASH_RESTARTS_IN_WINDOW = 3;
    // A server that ends this soon after its start, or with Windows' code for
    // a missing DLL (0xC0000135), lacks something it needs to run: the crash
    // line says what to install, and restarting it again and again would not
    // help; the watchdog stops after so many of these in a row.
    static constexpr std::chrono::milliseconds QUICK_EXIT{10'000};
    static constexpr int QUICK_EXITS_IN_A_ROW = 2;
    static constexpr int DLL_NOT_FOUND_EXIT_CODE = -1073741515;
    // While a server loads, its console is asked this often whether it answers
    // yet: a log that cannot be read must not keep it loading for ever.
    static constexpr std::chrono::milliseconds READY_PROBE{10'000};
    static constexpr std::chrono::milliseconds FIRST_READY_PROBE{2'000};

    ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent = nullptr);
    ~ServerSupervisor() override;

    ServerState state() const;
    // Whether the server process exists, whatever the tool is doing to it
    // (loading counts).
    bool server_running() const { return process_.running(); }
    // The process runs and players can join.
    bool server_ready() const { return process_.running() && ready_; }
    // The running server was started by this tool (not found running).
    bool started_here() const { return process_.running() && started_ms_.has_value(); }
    // Stopped, with nothing under way that would start it again.
    bool at_rest() const { return state() == ServerState::Stopped && !operation(); }
    std::optional<std::int64_t> server_pid() const { return process_.pid(); }
    // A backup is being saved or written (the server may run meanwhile).
    bool backup_running() const;
    // What follows the stop or the backup under way ("重启", "更新"); empty
    // when the server is to stay stopped.
    QString follow_up() const;

    // Looks for a running server started from this folder's server executable,
    // by whomever, and takes it over; true when it did. Silent when there is none.
    // `running` may have looked already.
    bool adopt_running_server(const RunningPrograms& running = RunningPrograms());

    // A launch command with what the supervisor needs of it later.
    struct Launch {
        QStringList command;
        QString logged_command;
        RconTarget rcon;
        QString map;
        // The cluster's folder, checked before every start; empty outside a cluster.
        QString cluster_dir;
        // The ports that must be free on this machine: the game's (UDP) and,
        // when RCON is on, its port (TCP); 0 for none.
        int game_port = 0;
        int rcon_port = 0;
    };
    // WaitsForClusterCheck: the cluster folder is being checked off this
    // thread; the server starts once it is found writable. Meanwhile the
    // state is Starting and other requests are refused as during a start.
    enum class Launched { Started, FoundRunning, Failed, WaitsForClusterCheck };
    // Starts the server with the fields as they are now. Never a second
    // server on the folder: one started behind the tool's back is taken over.
    // Refuses fields that make no launch command, and a cluster folder it
    // cannot write to, with a box. A port that another program holds or a
    // missing runtime library is logged, and told in a box when
    // `someone_waits` for the start.
    Launched launch_from_config(bool someone_waits = true);
    // The last start's command again (automatic restarts, the start after an
    // update); the fields' for a server that was found running.
    Launched launch_last_command(bool someone_waits = true);
    // How to reach the running server's console, and the files that confirm a save.
    const RconTarget& rcon_target() const { return server_rcon_; }
    // The one connection to the server's console, shared by the stop's steps and the operator's console.
    RconClient& rcon() { return rcon_; }
    // The server's own log as it grows, read whether or not the server runs.
    ServerLogFollower& server_log() { return server_log_; }
    SaveWorldStep::Target save_target() const;
    // The graceful stop of whatever server runs when the step starts; it
    // logs "服务器未在运行" and succeeds when none does.
    std::unique_ptr<Step> stop_step();

    // One operation at a time. Null when none runs.
    Operation* operation() const { return operation_.get(); }
    // Why `action` ("启动", "更新", ...) cannot begin now; nothing when it can.
    std::optional<QString> busy_refusal(const QString& action) const;
    // Runs `operation`; the caller has made sure that none runs.
    void run(std::unique_ptr<Operation> operation);
    // "停止" pressed while an operation runs or a start waits for its cluster
    // folder's check: calls off a start that waits,
    // keeps an update from starting the server afterwards; otherwise says why
    // nothing happens. False when no operation runs: a stop may begin.
    bool stop_during_operation();
    // The server was told to exit from its console (DoExit): its end is no
    // crash. Should it not end within exit_wait, it runs on, with a line that says so.
    void expect_exit_from_console();
    // The tool closes: the operation under way ends here, its processes run on.
    void drop_operation();
    // Closing while a stop runs: nothing follows it any more.
    void stay_stopped_after_stop();

    // A box for the operator (shown by the window).
    void tell(const Notice& notice) { emit this->notice(notice); }

signals:
    void state_changed(ServerState state);
    // The server process has ended, whether stopped or crashed; before any
    // restart that follows.
    void server_exited();
    void notice(const Notice& notice);
    // The running operation's progress (see Step::progress); an empty text
    // once it has none to show or has ended.
    void progress(const QString& text, int percent);
    // A server this tool started has loaded: players can join.
    void became_ready();
    // The server has ended as it was asked to.
    void stopped();
    // The server has ended without being asked to; `exit_code` as the log gives it.
    void crashed(const QString& exit_code);
    // The watchdog starts the crashed server again.
    void restarting_after_crash();

private:
    static RconTarget rcon_target_of(const ToolConfig& config);
    Launch launch_from(const ToolConfig& config) const;
    Launched launch(const Launch& launch, bool someone_waits);
    Launched start_process(const Launch& launch, bool someone_waits);
    std::optional<QString> machine_problem(const Launch& launch) const;
    void check_cluster_then_start(const Launch& launch, bool someone_waits);
    void on_server_exit(int exit_code);
    void on_crash();
    void run_crash_restart();
    void on_operation_ended(const QString& failure);
    void refresh_state();
    void show_state(ServerState state);
    void begin_loading();
    void on_log_lines(const ServerLogLines& added);
    void probe_ready(std::uint64_t loading);
    void warn_still_loading(std::uint64_t loading, std::chrono::minutes waited);
    bool still_loading(std::uint64_t loading) const;
    void become_ready();

    AppContext& context_;
    ConfigStore& config_;
    ServerProcess process_;
    RconClient rcon_;
    ServerLogFollower server_log_;
    ServerState shown_state_ = ServerState::Stopped;
    bool launching_ = false;
    // A start waits for its cluster folder's check; a stop calls it off.
    bool cluster_check_pending_ = false;
    // Tells a check's answer from an earlier one that was called off.
    quint64 cluster_checks_ = 0;

    // The last start's command, for automatic restarts and the start after an
    // update; empty for a server that was found running.
    std::optional<Launch> last_launch_;
    // How to reach the current server's console and which world it runs.
    RconTarget server_rcon_;
    QString server_map_;
    // The stop under way came to killing the process.
    bool stop_forced_ = false;

    std::unique_ptr<Operation> operation_;
    // What the operation was last busy with, for a refusal between its steps.
    ServerActivity last_busy_ = ServerActivity::None;
    // DoExit typed while an operation ran: an end before this time is a stop.
    qint64 console_exit_until_ms_ = -1;
    // A crash during a backup: the automatic restart waits for its end.
    bool crash_restart_waits_ = false;
    std::deque<qint64> crash_restarts_ms_;
    // When the tool started the running server; unknown for one found running.
    std::optional<qint64> started_ms_;
    // The server's last ends, one after the other, came soon after its start.
    int quick_exits_ = 0;

    // Players can join the running server; false while it loads.
    bool ready_ = false;
    // Counts the starts, so that a probe or warning of an earlier one does nothing.
    std::uint64_t loading_serial_ = 0;
    // Only log lines of reads begun after the start can say that it is ready.
    std::uint64_t ready_reads_after_ = 0;
};
