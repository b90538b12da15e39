/*
 * Turns requests about the server into operations, chains of steps that the supervisor's runner
 * carries out. The operator's requests, except a stop, first pass refusal(), and a refused one
 * ends in a notice; the scheduled entry points give way silently when the server or another
 * operation makes them pointless. step_kit() supplies the factories from which the operations
 * build their steps, so much of what a step needs is read when it is made, not when the operation
 * was asked for. Updates and update checks share steamcmd_, and an update check must take it
 * before starting and release it at its end.
 */
#include "core/server/server_operations.h"

#include <QDir>
#include <QFileInfo>

#include "core/app/app_context.h"
#include "core/app/run_in_background.h"
#include "core/config/config_store.h"
#include "core/server/launch_command.h"
#include "core/server/server_supervisor.h"
#include "core/server/steps/fetch_steamcmd_step.h"
#include "core/server/steps/simple_steps.h"
#include "core/server/steps/space_check_step.h"
#include "core/server/update_check_task.h"
#include "core/server/steps/steamcmd_step.h"
#include "core/update/app_manifest.h"

namespace {

QString request_text(ServerOperations::Request request) {
    switch (request) {
        case ServerOperations::Request::Start: return QStringLiteral("启动");
        case ServerOperations::Request::Restart: return QStringLiteral("重启");
        case ServerOperations::Request::Update: return QStringLiteral("更新");
        case ServerOperations::Request::Backup: return QStringLiteral("备份");
        case ServerOperations::Request::Restore: return QStringLiteral("恢复备份");
    }
    return {};
}

}  // namespace

ServerOperations::ServerOperations(AppContext& context, ConfigStore& config, ServerSupervisor& supervisor,
                                   SteamcmdLock& steamcmd, QObject* parent)
    : QObject(parent), context_(context), config_(config), supervisor_(&supervisor), steamcmd_(steamcmd) {
    connect(&steamcmd_, &ServerSteamcmd::check_running_changed, this,
            &ServerOperations::update_check_running_changed);
}

// The operation's steps use what this object holds: they end first. The
// programs they started run on; a zip under way is abandoned, leaving no part behind.
ServerOperations::~ServerOperations() {
    // The supervisor may already be gone, and its runner with it.
    if (supervisor_) supervisor_->runner().drop();
    check_.reset();
    // Archive work holds its own copy of this pointer, so a worker that is still busy can see the
    // flag after this object is gone.
    archive_cancel_->store(true);
}

// The first match wins, so the order decides which message is shown: a restore asked for while the
// server runs hears about the server, even if an operation is under way too. Nothing is changed
// here; refused() does the telling.
std::optional<Notice> ServerOperations::refusal(Request request) const {
    const ServerSupervisor& supervisor = *supervisor_;
    const bool idle = !supervisor.operation();
    // With an operation under way this is passed over, so a start asked for during a backup of a
    // running server is left to the runner's busy answer below.
    if (request == Request::Start && idle && supervisor.server_running())
        return Notice::warning(QStringLiteral("服务器已在运行中！"));
    if (request == Request::Restore && supervisor.server_running())
        return Notice::warning(QStringLiteral("服务器正在运行，请先停止服务器再恢复备份。"));
    if (request == Request::Update && supervisor.state() == ServerState::Updating)
        return Notice::warning(QStringLiteral("服务器正在更新，请等待当前更新完成。"));
    // Should the runner let a request by while an operation is set, the later tests still tell the
    // two cases apart by `idle`.
    if (const auto busy = supervisor.runner().busy_refusal(request_text(request))) return Notice::warning(*busy);
    if (request == Request::Update && update_check_running())
        return Notice::warning(QStringLiteral("正在检查更新，请等待检查完成后再更新。"));
    if (request == Request::Start || request == Request::Restart) {
        // A restart that could not start again must not stop the server.
        if (const auto problem = launch_options_problem(config_.settings()))
            return Notice::error(QStringLiteral("无法启动服务器：") + *problem);
    }
    // Asked for a start alone; a restart does not look at the install.
    if (request == Request::Start && idle) {
        if (const auto unfinished = incomplete_install(context_.paths))
            return Notice::error(QStringLiteral("无法启动服务器：") + *unfinished);
    }
    if ((request == Request::Start && idle) || request == Request::Restart) {
        if (const auto problem = supervisor.start_check())
            return Notice::error(QStringLiteral("无法启动服务器：") + *problem);
    }
    return std::nullopt;
}

// The check gives the reason a start cannot go ahead, or nothing when it can. It is asked before a
// start or restart is accepted, and again by the scheduled restart.
void ServerOperations::set_start_check(std::function<std::optional<QString>()> check) {
    supervisor_->set_start_check(std::move(check));
}

// True means the operator has already been told why, so the caller just returns.
bool ServerOperations::refused(Request request) {
    const auto notice = refusal(request);
    if (notice) supervisor_->tell(*notice);
    return notice.has_value();
}

void ServerOperations::start() {
    if (refused(Request::Start)) return;
    supervisor_->runner().run(start_operation(step_kit()));
}

// A stop is not put through refusal(): the operation under way gets it first, and a stop operation
// of its own is run when that one did not take it.
void ServerOperations::stop() {
    if (supervisor_->stop_during_operation()) return;
    supervisor_->runner().run(stop_operation(step_kit()));
}

void ServerOperations::restart() {
    if (refused(Request::Restart)) return;
    supervisor_->runner().run(restart_operation(step_kit()));
}

// Whether the server runs and whether to back up are settled here and passed as values; a setting
// changed later does not alter this update.
void ServerOperations::update(bool fetch_steamcmd_first) {
    if (refused(Request::Update)) return;
    supervisor_->runner().run(update_operation(step_kit(), supervisor_->server_running(),
                                      config_.settings().backup_before_update, fetch_steamcmd_first));
}

bool ServerOperations::steamcmd_missing() const { return !QFileInfo::exists(context_.paths.steamcmd_exe); }

// Everything that could prevent the new start is checked before the operation is run, since after
// that the server is already being stopped. Being without a server, or having an operation under
// way, is no error here and is passed over without a message.
void ServerOperations::restart_for_maintenance(bool with_update) {
    if (supervisor_->operation() || !supervisor_->server_running()) return;
    // A restart that could not start again must not stop the server.
    auto problem = launch_options_problem(config_.settings());
    // Asked when the launch options are fine, so a single reason is told.
    if (!problem) problem = supervisor_->start_check();
    if (problem) {
        supervisor_->tell(Notice::error(QStringLiteral("无法启动服务器：") + *problem));
        return;
    }
    // Nobody is there to answer the question a start would ask: the server
    // runs on rather than restarting without its password.
    if (const QStringList unsealed = config_.unsealed_passwords_left_empty(); !unsealed.isEmpty()) {
        context_.log(QStringLiteral("%1无法解密，已跳过计划重启；请重新输入并保存配置").arg(unsealed.front()));
        return;
    }
    // With just backup_before_update on, a plain restart makes no backup, while a restart with an
    // update does; backup_before_restart asks for one in both cases.
    const bool backup_first =
        config_.settings().backup_before_restart || (with_update && config_.settings().backup_before_update);
    supervisor_->runner().run(scheduled_restart_operation(step_kit(false), with_update, backup_first));
}

void ServerOperations::update_unattended() {
    // A start may wait for its cluster folder's check without an operation.
    if (supervisor_->operation() || supervisor_->server_running() || supervisor_->state() == ServerState::Starting)
        return;
    supervisor_->runner().run(unattended_update_operation(step_kit(false), config_.settings().backup_before_update));
}

// Returns true when a steamcmd found running has become this server's update operation. The hold
// below is set even when the answer is false.
bool ServerOperations::adopt_running_update(const RunningPrograms& running) {
    // Whichever server runs, the folder's steamcmd found running holds its turn.
    steamcmd_.hold_for_steamcmd_found_running(QDir::toNativeSeparators(context_.paths.steamcmd_exe), running);
    if (context_.paths.server_root != context_.paths.app_dir) return false;
    if (supervisor_->operation() || supervisor_->server_running()) return false;
    // Taken after the tests above, so a call that returns false there leaves the found process
    // with steamcmd_.
    auto found = steamcmd_.take_steamcmd_found_running();
    if (!found) return false;
    auto steamcmd = std::make_unique<SteamcmdStep>(context_, steamcmd_, false,
                                                   [this](bool updated) { emit update_finished(updated); });
    // The step is given the process and its turn before it moves into the operation, because
    // `steamcmd` is empty afterwards. The operation has this one step: no stop, backup or start is
    // added around an update that is already running.
    steamcmd->adopt(std::move(found->process));
    steamcmd->use_turn(std::move(found->turn));
    auto update = std::make_unique<Operation>(*context_.clock, QStringLiteral("更新"));
    update->then(std::move(steamcmd));
    context_.log(QStringLiteral("检测到正在运行的 steamcmd (PID: %1)，等待它完成").arg(found->pid));
    supervisor_->runner().run(std::move(update));
    return true;
}

// A refusal runs `done` before this returns, with the reason in `error`; otherwise `done` runs
// when the task ends.
void ServerOperations::check_for_update(QObject* context, std::function<void(const UpdateCheckResult&)> done) {
    const auto refuse = [&](const QString& reason) {
        UpdateCheckResult refused;
        refused.error = reason;
        done(refused);
    };
    if (update_check_running()) return refuse(QStringLiteral("正在检查更新"));
    // An update that waits for its turn is as good as running.
    const auto update_turn = steamcmd_.update_turn();
    // A turn not yet held means a waiting update, and the test stops there without taking
    // steamcmd. Past this point steamcmd is held for the check, and the handler below must release
    // it.
    if ((update_turn && !update_turn->held()) || !steamcmd_.take(ServerSteamcmd::Holder::Check))
        return refuse(QStringLiteral("服务器正在更新"));
    // An update that holds steamcmd while its server stops lets this
    // server's check go first, as it always has; otherwise the check takes its turn.
    check_ = std::make_unique<UpdateCheckTask>(context_, steamcmd_,
                                               update_turn ? update_turn : steamcmd_.join_for_check(context_.log));
    // If `context` is destroyed while the check runs, the size is still kept and steamcmd still
    // released; just `done` is left out.
    connect(check_.get(), &Task::ended, this, [this, context = QPointer<QObject>(context), done = std::move(done)] {
        const UpdateCheckResult result = check_->result();
        // Gone once the signal that ends it has returned.
        check_.release()->deleteLater();
        // A check that brought no size keeps the one known before, which the space check of a
        // later update uses.
        if (result.download_size) build_bytes_ = result.download_size;
        // Released before `done` runs, so that `done` may ask for something that needs steamcmd.
        steamcmd_.release();
        if (context) done(result);
    });
    // Started after connecting, so that even an end during start() is heard.
    check_->start();
}

void ServerOperations::backup_now() {
    if (refused(Request::Backup)) return;
    supervisor_->runner().run(backup_operation(step_kit(), BackupKind::Manual));
}

// A backup that falls due during another operation, or without a server, is skipped, not put off.
void ServerOperations::backup_on_schedule() {
    if (supervisor_->operation() || !supervisor_->server_running()) return;
    supervisor_->runner().run(backup_operation(step_kit(), BackupKind::Schedule));
}

void ServerOperations::restore(const QString& zip_path) {
    if (refused(Request::Restore)) return;
    supervisor_->runner().run(restore_operation(step_kit(), zip_path));
}

// The paths and the save wait are fixed when this is called, while the server's state and the
// number of backups to keep are asked for through functions, and so are as they stand when the
// work needs them.
ArchiveWork ServerOperations::archive_work() {
    ArchiveWork work;
    work.paths = context_.paths;
    work.running_server = [supervisor = supervisor_]() -> std::optional<SaveWorldStep::Target> {
        // No target means there is no running server whose worlds could be saved first.
        if (!supervisor || !supervisor->server_running()) return std::nullopt;
        return supervisor->save_target();
    };
    work.save_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.settings().save_wait);
    work.backups_to_keep = [this] { return config_.settings().backup_keep_count; };
    work.cancel = archive_cancel_;
    work.progress = [this](qint64 done, qint64 total) { emit work_progress(done, total); };
    work.backups_changed = [this] { emit backups_changed(); };
    return work;
}

std::unique_ptr<SteamcmdStep> ServerOperations::steamcmd_step(bool attended) {
    return std::make_unique<SteamcmdStep>(context_, steamcmd_, attended,
                                          [this](bool updated) { emit update_finished(updated); });
}

// The entries are matched to StepKit's fields by position, so their order must follow its
// declaration. The lambdas run later, while the operation goes on, and use this object; that is
// why the destructor drops the operation. `attended` given here reaches the start steps, while the
// steamcmd and space check factories take their own.
StepKit ServerOperations::step_kit(bool attended) {
    Clock& clock = *context_.clock;
    return StepKit{
        clock,
        context_.log,
        [this] { return supervisor_->stop_step(); },
        [this, &clock](BackupKind kind, bool only_with_saves) -> std::unique_ptr<Step> {
            auto backup = std::make_unique<BackupStep>(clock, context_.log, supervisor_->rcon(), archive_work(), kind,
                                                       only_with_saves);
            // Listens to the step itself, so a failed backup is announced whichever operation it
            // belongs to.
            connect(backup.get(), &Step::ended, this, [this](const QString& failure) {
                if (!failure.isEmpty()) emit backup_failed(failure);
            });
            return backup;
        },
        [this](bool attended) -> std::unique_ptr<Step> { return steamcmd_step(attended); },
        [this](bool attended) {
            auto run = steamcmd_step(attended);
            // The turn step refers to the run step, so that one is made first. Moving the pointers
            // into the pair leaves the step where it is in memory, and the reference stays good.
            auto turn = std::make_unique<SteamcmdTurnStep>(context_, steamcmd_, *run);
            return StepKit::TurnAndRun{std::move(turn), std::move(run)};
        },
        [this, &clock](const QString& zip_path) -> std::unique_ptr<Step> {
            return std::make_unique<CheckBackupStep>(clock, context_.log, archive_work(), zip_path);
        },
        [this, &clock](const QString& zip_path) -> std::unique_ptr<Step> {
            return std::make_unique<RestoreBackupStep>(clock, context_.log, archive_work(), zip_path);
        },
        [this, attended](LaunchSource source) {
            // The operator's "启动" on a server that turned out to run already hears so.
            return supervisor_->start_steps(source, attended, attended && source == LaunchSource::Fields);
        },
        [this] {
            // The update ends before steamcmd has run, so its end is announced here.
            context_.log(QStringLiteral("更新前备份失败，已取消更新"));
            emit update_finished(false);
        },
        [&clock](const Notice& notice) -> std::unique_ptr<Step> {
            return std::make_unique<TellStep>(clock, notice);
        },
        ServerSupervisor::RESTART_DELAY,
        [this, &clock]() -> std::unique_ptr<Step> {
            // The download address is read when the step is made, so a setting changed before then
            // still counts.
            auto fetch = std::make_unique<FetchSteamcmdStep>(
                clock, context_.log,
                FetchSteamcmdStep::Source{config_.settings().steamcmd_download_url,
                                          context_.paths.steamcmd_path,
                                          context_.paths.steamcmd_exe,
                                          {}});
            // steamcmd never ran: whoever waits for the update's end hears of it.
            connect(fetch.get(), &Step::ended, this, [this](const QString& failure) {
                // Success is not announced: fetching steamcmd is not yet the update's end, which
                // the steamcmd step reports.
                if (!failure.isEmpty()) emit update_finished(false);
            });
            return fetch;
        },
        [this](bool attended) -> std::unique_ptr<Step> {
            // Uses the size from the latest check that brought one, as known when this step is
            // made.
            return std::make_unique<SpaceCheckStep>(context_, attended, build_bytes_,
                                                    [this] { emit update_finished(false); });
        },
    };
}
