#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/app/notice.h"
#include "core/config/tool_config.h"
#include "core/rcon/rcon_client.h"
#include "core/server/crash_watchdog.h"
#include "core/server/operation/step.h"
#include "core/server/operation_runner.h"
#include "core/server/readiness.h"
#include "core/server/server_launch.h"
#include "core/server/server_log.h"
#include "core/server/server_process.h"
#include "core/server/server_state.h"
#include "core/server/steps/save_world_step.h"
#include "core/server/steps/start_steps.h"

struct AppContext;
class ConfigStore;

// The one owner of the dedicated server's life: its process, found running or
// started here, its loading, and the watch on its end; an end the tool did
// not ask for is a crash, answered by an automatic restart when the operator
// allows it and the watchdog does. Every operation on the server, the start
// included, runs here one at a time as steps (ServerOperations builds them);
// a request that would overlap another is refused with a sentence that says
// what runs.
//
// The server outlives the tool: destroying the supervisor lets go of the
// process without stopping it, and a later supervisor finds it again.
class ServerSupervisor : public QObject, private ServerLauncher {
    Q_OBJECT
public:
    // After a request from outside (console close, terminate), how long the
    // server has to end before the next, harder one.
    static constexpr std::chrono::milliseconds STOP_WAIT{10'000};
    static constexpr std::chrono::milliseconds RESTART_DELAY{1'000};
    static constexpr std::chrono::milliseconds CRASH_RESTART_DELAY{10'000};
    static constexpr auto CRASH_WINDOW = CrashWatchdog::WINDOW;
    static constexpr auto QUICK_EXIT = CrashWatchdog::QUICK_EXIT;
    static constexpr int DLL_NOT_FOUND_EXIT_CODE = CrashWatchdog::DLL_NOT_FOUND_EXIT_CODE;
    static constexpr auto FIRST_READY_PROBE = Readiness::FIRST_PROBE;

    ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent = nullptr);
    ~ServerSupervisor() override;

    ServerState state() const;
    // Whether the server process exists, whatever the tool is doing to it
    // (loading counts).
    bool server_running() const { return process_.running(); }
    // The process runs and players can join.
    bool server_ready() const { return readiness_ && readiness_->ready(); }
    // The running server was started by this tool (not found running).
    bool started_here() const { return process_.running() && started_ms_.has_value(); }
    // Stopped, with nothing under way that would start it again.
    bool at_rest() const { return state() == ServerState::Stopped && !operation(); }
    // Running, or something under way will start it (a start, a restart, an
    // update that starts it again, an automatic restart that waits).
    bool running_or_starting() const;
    std::optional<std::int64_t> server_pid() const { return process_.pid(); }
    // A backup is being saved or written (the server may run meanwhile).
    bool backup_running() const;
    // What follows the stop or the backup under way ("重启", "更新"); empty
    // when the server is to stay stopped.
    QString follow_up() const;

    // Looks for a running server started from this folder's server executable,
    // by whomever, and takes it over; true when it did. Silent when there is none.
    // `running` may have looked already.
    bool adopt_running_server(const RunningPrograms& running);
    bool adopt_running_server() override { return adopt_running_server(RunningPrograms()); }

    // What else keeps this server from starting beside others (a port another
    // server of the folder uses), as the tail of "无法启动服务器："; looked at
    // before every start, whoever asks for it.
    void set_start_check(std::function<std::optional<QString>()> check) { start_check_ = std::move(check); }
    std::optional<QString> start_check() const { return start_check_ ? start_check_() : std::nullopt; }
    // The steps of a start that ends once the server is ready: launch, then
    // the wait for its loading. `attended`: someone waits, so refusals are
    // told in a box too.
    std::unique_ptr<Step> start_steps(LaunchSource source, bool attended,
                                      bool tell_when_found_running = false);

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

    // The operation that holds the server; null when none does (one that
    // only waits for the server to finish loading does not).
    Operation* operation() const { return runner_.current(); }
    // Where the server's operations run, one at a time, and what waits for
    // the running one.
    OperationRunner& runner() { return runner_; }
    const OperationRunner& runner() const { return runner_; }
    // "停止" pressed while an operation holds the server: calls off a start
    // or restart that waits, keeps a restart or update from starting the
    // server afterwards, calls off an automatic restart; otherwise says why
    // nothing happens. False when nothing holds the server: a stop may begin.
    bool stop_during_operation();
    // The server was told to exit from its console (DoExit): its end is no
    // crash. Should it not end within exit_wait, it runs on, with a line that says so.
    void expect_exit_from_console();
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
    // An operation has ended: `failure` is empty when it did all it set out
    // to do (a start, a restart, an update that starts the server again:
    // the server is ready for players).
    void operation_ended(const QString& failure);

private:
    // ServerLauncher: what the start's steps use.
    const Log& launch_log() const override;
    std::variant<ServerLaunch, QString> launch_plan(LaunchSource source) const override;
    std::optional<QString> machine_problem(const ServerLaunch& launch) const override;
    std::optional<QString> start_process(const ServerLaunch& launch) override;
    Readiness* readiness() const override { return readiness_.get(); }

    void on_server_exit(int exit_code);
    void on_crash();
    void run_crash_restart();
    void refresh_state();
    void show_state(ServerState state);
    void watch_readiness();

    AppContext& context_;
    ConfigStore& config_;
    ServerProcess process_;
    RconClient rcon_;
    ServerLogFollower server_log_;
    OperationRunner runner_;
    CrashWatchdog watchdog_;
    std::function<std::optional<QString>()> start_check_;
    ServerState shown_state_ = ServerState::Stopped;

    // The last start's command, for automatic restarts and the start after an
    // update; empty for a server that was found running.
    std::optional<ServerLaunch> last_launch_;
    // How to reach the current server's console and which world it runs.
    RconTarget server_rcon_;
    QString server_map_;
    // The stop under way came to killing the process.
    bool stop_forced_ = false;
    // DoExit typed while an operation ran: an end before this time is a stop.
    qint64 console_exit_until_ms_ = -1;
    // When the tool started the running server; unknown for one found running.
    std::optional<qint64> started_ms_;
    // The running server's loading; null while none runs.
    std::unique_ptr<Readiness> readiness_;
};
