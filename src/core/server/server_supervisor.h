#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/backup/backup_archive.h"
#include "core/config/tool_config.h"
#include "core/rcon/rcon_client.h"
#include "core/server/operation/step.h"
#include "core/server/steps/save_world_step.h"
#include "core/update/update_check.h"

struct AppContext;
class ConfigStore;

namespace platform {
class ChildProcess;
class ExitWatch;
}  // namespace platform

enum class ServerState { Stopped, Starting, Running, Saving, Stopping, Updating, BackingUp, Restoring };

// The state as the operator reads it: "已停止", "正在启动", ...
QString server_state_text(ServerState state);

// The one owner of the dedicated server's life. Every operation on the server
// (start, stop, restart, update) goes through here, one at a time; a press
// that would overlap another is refused with a box that says why. The
// process is watched by a thread that sleeps on it, so its end is noticed
// when it happens; an end the tool did not ask for is a crash, answered by
// an automatic restart when the operator allows it.
//
// A stop saves first: over RCON it asks the server to save the world, waits
// until the save is confirmed, and asks it to exit; only when that fails does
// it end the process from outside.
//
// The server outlives the tool: destroying the supervisor lets go of the
// process without stopping it, and a later supervisor finds it again.
class ServerSupervisor : public QObject {
    Q_OBJECT
public:
    // After a request from outside (console close, terminate), how long the
    // server has to end before the next, harder one.
    static constexpr std::chrono::milliseconds STOP_WAIT{10'000};
    // A command typed into the RCON console waits this long for its answer.
    static constexpr std::chrono::milliseconds CONSOLE_ANSWER_WAIT{10'000};
    static constexpr std::chrono::milliseconds RESTART_DELAY{1'000};
    static constexpr std::chrono::milliseconds CRASH_RESTART_DELAY{10'000};
    static constexpr std::chrono::milliseconds CRASH_WINDOW{15 * 60'000};
    static constexpr int CRASH_RESTARTS_IN_WINDOW = 3;

    ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent = nullptr);
    ~ServerSupervisor() override;

    ServerState state() const { return state_; }
    // The server process's id while there is one.
    std::optional<std::int64_t> server_pid() const;

    // Looks for a running server started from this folder's server executable,
    // by whomever, and takes it over; true when it did. Silent when there is none.
    bool adopt_running_server();
    // Looks for a steamcmd of this folder that an earlier Quorvane started and
    // left running when it closed, and waits for it as for an update of its
    // own: nothing starts the server or a second steamcmd meanwhile. True when it did.
    bool adopt_running_update();

    // A start uses the configuration as it stands now (the server tab's fields).
    // A server that was started from this folder behind the tool's back is
    // taken over instead of being started a second time.
    void start();
    void stop();
    void restart();
    // Runs steamcmd's install or update; with the server running, asks first
    // whether to stop it, update, and start it again. A backup of the worlds
    // comes first when the configuration asks for one.
    void update();

    // The restart of the maintenance schedule, with nobody at the keyboard:
    // the graceful stop, then steamcmd's update when `with_update`, then the
    // start. A failed update is logged and the old build started. Nothing
    // happens unless the server runs.
    void restart_for_maintenance(bool with_update);
    // steamcmd's update of a stopped server, with nobody at the keyboard: the
    // outcome goes to the log only. Nothing happens unless the server is stopped.
    void update_unattended();

    // Asks steamcmd for the newest build, off this thread; `done` gets the
    // outcome on this thread. steamcmd never runs twice at once: a check is
    // refused during an update or another check, and an update waits for a
    // check to end.
    void check_for_update(QObject* context, std::function<void(const UpdateCheckResult&)> done);
    bool update_check_running() const { return update_check_running_; }
    // A backup is being saved or written (the server may run meanwhile).
    bool backup_running() const { return backup_active_; }

    // "立即备份": a backup of the worlds now; a running server saves first.
    void backup_now();
    // The schedule's backup: only while the server runs and nothing else is
    // under way; silent otherwise.
    void backup_on_schedule();
    // "恢复所选备份": only while the server is stopped; asks first, backs up
    // the current saves, then puts the backup's in their place.
    void restore(const QString& zip_path);

    // Sends a command typed by the operator to the server's remote console
    // and logs "> {command}" and the answer's lines, or why there is none.
    void run_console_command(const QString& command);
    // Tells the players `text` in the game's chat (ServerChat), on one line.
    void broadcast(const QString& text);

    // Sends `command` over RCON to the running server; `done` gets the answer
    // on this thread. Without a server process, `done` gets the error
    // "服务器未在运行".
    void send_rcon(const QString& command, std::chrono::milliseconds answer_wait, QObject* context,
                   std::function<void(const RconReply&)> done);

    enum class CloseAnswer { Close, Stay, CloseWhenStopped };
    // What closing the tool should do now; asks the operator where it matters.
    CloseAnswer ask_before_close();

signals:
    void state_changed(ServerState state);
    // The server process has ended, whether stopped or crashed; before any
    // restart that follows.
    void server_exited();
    // An update has ended: `updated` when steamcmd left the server installed
    // and current; false when it failed or never ran (its backup failed).
    // Before any start that follows.
    void update_finished(bool updated);
    void update_check_running_changed(bool running);
    // How far a backup or a restore has come; (0, 0) when one ends.
    void work_progress(qint64 done, qint64 total);
    // A backup was written or deleted, or a restore ended.
    void backups_changed();

private:
    void set_state(ServerState state);
    bool refuse_while_busy(const QString& action);
    // Shows why the fields cannot make a launch command, if they cannot.
    bool refuse_launch_options();
    // Asks before a start with a password that could not be unsealed; true to go on.
    bool confirm_unsealed_passwords();
    // A launch command with what the supervisor needs of it later.
    struct Launch {
        QStringList command;
        QString logged_command;
        RconTarget rcon;
        QString map;
    };
    Launch launch_from(const ToolConfig& config) const;
    static RconTarget rcon_target_of(const ToolConfig& config);
    // False when a running server of this folder was taken over instead.
    bool launch(const Launch& launch);
    bool launch_from_config();
    void launch_last_command();
    void watch_server();
    void watch_steamcmd();
    void on_server_exit(std::uint64_t serial, int exit_code);
    void on_crash();
    void stop_then(std::function<void()> next, const QString& follow_up = {});
    // DoExit typed into the console: the exit that follows is a stop.
    void expect_exit_from_console();
    // The stop's steps: what they are doing shows as the state; a failure
    // means the system would not end the server.
    void show_activity(ServerActivity activity);
    void on_stop_ended(const QString& failure);
    void release_stop();
    // SaveWorld's address and the files that confirm a save, of the running server.
    SaveWorldStep::Target save_target() const;
    enum class PendingStart { Restart, CrashRestart };
    void start_after(std::chrono::milliseconds delay, PendingStart kind, std::function<void()> launch_step);
    void cancel_pending_start();
    enum class Attended { Yes, No };
    void run_update(bool start_again, Attended attended);
    void report_cancelled_update();
    void cancel_update_for_backup();
    // A backup of `kind`, saving first while the server runs; `next` gets
    // whether it was written. Only when the config asks for it (`wanted`)
    // and there are saves to keep; otherwise `next` runs at once with true.
    void backup_if_wanted(bool wanted, BackupKind kind, std::function<void(bool written)> next);
    void run_backup(BackupKind kind, std::function<void(bool written)> next);
    void write_backup(BackupKind kind, std::function<void(bool written)> next);
    void prune_old_backups(const PruneSpare& spare);
    void end_backup_state();
    void run_restore(const QString& zip_path);
    BackupProgress progress_relay();
    void report_progress(qint64 done, qint64 total);
    void on_update_exit(int exit_code);

    AppContext& context_;
    ConfigStore& config_;
    ServerState state_ = ServerState::Stopped;

    std::shared_ptr<platform::ChildProcess> server_;
    std::unique_ptr<platform::ExitWatch> server_watch_;
    // Tells an exit report of an earlier process from one of the current one.
    std::uint64_t server_serial_ = 0;

    // The last start's command, for automatic restarts and the start after an
    // update; empty for a server that was found running.
    std::optional<Launch> last_launch_;
    // How to reach the current server's console and which world it runs.
    RconTarget server_rcon_;
    QString server_map_;

    RconClient rcon_;
    bool stop_requested_ = false;
    // What follows the stop under way or the backup between a stop and a
    // start ("重启", "更新"); empty when the server is to stay stopped.
    QString follow_up_;
    bool stop_forced_ = false;
    std::unique_ptr<StepGroup> stop_;
    // Tells the wait after a DoExit typed into the console from a later one.
    std::uint64_t console_exit_wait_ = 0;
    std::function<void()> after_stop_;

    // A start that waits for its delay (restart, crash restart); a newer
    // token makes an older one void.
    std::uint64_t pending_start_ = 0;
    PendingStart pending_kind_ = PendingStart::Restart;
    std::deque<qint64> crash_restarts_ms_;

    std::shared_ptr<platform::ChildProcess> steamcmd_;
    std::unique_ptr<platform::ExitWatch> steamcmd_watch_;
    bool start_after_update_ = false;
    Attended update_attended_ = Attended::Yes;

    bool update_check_running_ = false;
    // Set when the tool closes, so a running check ends its steamcmd at once.
    std::shared_ptr<std::atomic<bool>> update_check_cancel_;
    // An update that waits for the running check to end.
    std::function<void()> after_update_check_;

    bool backup_active_ = false;
    std::unique_ptr<SaveWorldStep> backup_save_;
    // Set when the tool closes, so a backup or restore under way ends soon.
    std::shared_ptr<std::atomic<bool>> archive_cancel_ = std::make_shared<std::atomic<bool>>(false);
};
