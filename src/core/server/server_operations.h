#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/app/notice.h"
#include "core/server/recipes.h"
#include "core/server/running_programs.h"
#include "core/server/steamcmd_lock.h"
#include "core/server/steps/backup_steps.h"
#include "core/update/update_check.h"

struct AppContext;
class UpdateCheckTask;
class ConfigStore;
class ServerSupervisor;
class SteamcmdStep;

// What the operator and the schedule ask of one server: start, stop,
// restart, update, backups and restores, as the supervisor's operations.
// Each request is refused while another operation runs, with a box that
// says why (the supervisor's notice). Nothing here asks the operator: the
// window asks before it makes a request that needs an answer (stop first
// for an update, a restore, a password that could not be unsealed).
class ServerOperations : public QObject {
    Q_OBJECT
public:
    // `steamcmd` is the application folder's, shared by its servers.
    ServerOperations(AppContext& context, ConfigStore& config, ServerSupervisor& supervisor, SteamcmdLock& steamcmd,
                     QObject* parent = nullptr);
    ~ServerOperations() override;

    enum class Request { Start, Restart, Update, Backup, Restore };
    // Why `request` would be refused now, as the box that says it; nothing
    // when it would run. The window looks before it asks the operator
    // anything, and the request looks again.
    std::optional<Notice> refusal(Request request) const;

    // What else keeps this server from starting beside others (a port another
    // server uses), as the tail of "无法启动服务器："; nothing when nothing
    // does. Set by whoever holds several servers; looked at before each start.
    void set_start_check(std::function<std::optional<QString>()> check);

    // A start uses the configuration as it stands now (the server tab's fields).
    // A server that was started from this folder behind the tool's back is
    // taken over instead of being started a second time.
    void start();
    void stop();
    void restart();
    // steamcmd's install or update; a running server is stopped first and
    // started again after it (the window has asked). A backup of the worlds
    // comes first when the configuration asks for one. With
    // `fetch_steamcmd_first` (the window has asked) steamcmd is downloaded
    // first, from the address in config.json.
    void update(bool fetch_steamcmd_first = false);
    // Whether the application folder lacks steamcmd.exe, so that an update
    // has nothing to run.
    bool steamcmd_missing() const;

    // The restart of the maintenance schedule, with nobody at the keyboard:
    // the graceful stop, a backup when the configuration asks for one,
    // steamcmd's update when `with_update`, then the start. A failed update
    // is logged and the old build started. Nothing happens unless the server
    // runs and nothing else is under way.
    void restart_for_maintenance(bool with_update);
    // steamcmd's update of a stopped server, with nobody at the keyboard: the
    // outcome goes to the log only. Nothing happens unless the server is stopped.
    void update_unattended();
    // Looks for a steamcmd of this folder that an earlier Quorvane started and
    // left running when it closed: it holds the folder's turn at steamcmd until
    // it ends, so no server's update or check starts a second one meanwhile.
    // The server in the application folder itself, when stopped, waits for it
    // as for an update of its own, and tells how it went: nothing starts the
    // server meanwhile. True when it does. Only that server takes it over: the
    // folder's steamcmd is shared, and which server it updates is not known.
    // `running` may have looked already.
    bool adopt_running_update(const RunningPrograms& running = RunningPrograms());

    // Asks steamcmd for the newest build, off this thread; `done` gets the
    // outcome on this thread. steamcmd never runs twice at once: a check is
    // refused during another check or an update of this server, and an
    // update waits for a check to end; another server's steamcmd, or one
    // found running, is waited for.
    void check_for_update(QObject* context, std::function<void(const UpdateCheckResult&)> done);
    // From the request, while the check waits for its turn too.
    bool update_check_running() const { return steamcmd_.holder() == ServerSteamcmd::Holder::Check; }

    // "立即备份": a backup of the worlds now; a running server saves first.
    void backup_now();
    // The schedule's backup: only while the server runs and nothing else is
    // under way; silent otherwise.
    void backup_on_schedule();
    // "恢复所选备份", asked and answered: only while the server is stopped;
    // backs up the current saves, then puts the backup's in their place.
    void restore(const QString& zip_path);

signals:
    // An update has ended: `updated` when steamcmd left the server installed
    // and current; false when it failed or never ran (its backup failed).
    // Before any start that follows.
    void update_finished(bool updated);
    void update_check_running_changed(bool running);
    // How far a backup or a restore has come; (0, 0) when one ends.
    void work_progress(qint64 done, qint64 total);
    // A backup was written or deleted, or a restore ended.
    void backups_changed();
    // A backup could not be written ("备份失败：…").
    void backup_failed(const QString& reason);

private:
    bool refused(Request request);
    // `attended`: someone waits for the operation's end (the operator asked
    // for it), so a start it makes may tell why it failed in a box.
    StepKit step_kit(bool attended = true);
    std::unique_ptr<SteamcmdStep> steamcmd_step(bool attended);
    ArchiveWork archive_work();

    AppContext& context_;
    ConfigStore& config_;
    QPointer<ServerSupervisor> supervisor_;
    ServerSteamcmd steamcmd_;
    // The check under way, waiting for its turn or running steamcmd.
    std::unique_ptr<UpdateCheckTask> check_;
    // The public build's download as the last update check found it, for
    // the room an update needs; nothing until a check has named it.
    std::optional<qint64> build_bytes_;
    // Set when the tool closes, so a backup or restore under way ends soon.
    std::shared_ptr<std::atomic<bool>> archive_cancel_ = std::make_shared<std::atomic<bool>>(false);
};
