/*
 * Ties one server's process, console, log and current operation together and derives the displayed
 * state from them. start_process launches the server and begins the readiness watch; the process's
 * end arrives in on_server_exit, which tells a requested stop from a crash. A crash goes on
 * through on_crash to run_crash_restart, which starts the last command again. Signals from the
 * operation runner lead back to refresh_state. The console target and map recorded at launch or
 * takeover are what a later stop uses, even if the configuration has changed meanwhile.
 */
#include "core/server/server_supervisor.h"

#include <QDir>

#include "core/app/app_context.h"
#include "core/app/clock.h"
#include "core/config/config_store.h"
#include "core/ini/ini_file.h"
#include "core/server/launch_command.h"
#include "core/server/recipes.h"
#include "core/server/start_checks.h"
#include "core/server/steps/simple_steps.h"
#include "core/update/app_manifest.h"
#include "platform/child_process.h"

namespace {

const QString RUNTIME_HINT = QStringLiteral("可能缺少运行库：请安装 Microsoft Visual C++ 运行库和 DirectX");

QString exit_code_text(int exit_code) {
    return exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE ? QStringLiteral("未知")
                                                                  : QString::number(exit_code);
}

}  // namespace

ServerSupervisor::ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent)
    : QObject(parent),
      context_(context),
      config_(config),
      process_(context.paths.server_exe),
      rcon_(*context.clock),
      server_log_(*context.clock, context.paths.server_log_file),
      runner_(context.log) {
    connect(&process_, &ServerProcess::ended, this, &ServerSupervisor::on_server_exit);
    // Whatever the command, an answer means that the server is up.
    connect(&rcon_, &RconClient::answered, this, [this] {
        if (readiness_) readiness_->console_answered();
    });
    connect(&runner_, &OperationRunner::activity_changed, this, &ServerSupervisor::refresh_state);
    connect(&runner_, &OperationRunner::notice, this, &ServerSupervisor::notice);
    connect(&runner_, &OperationRunner::progress, this, &ServerSupervisor::progress);
    connect(&runner_, &OperationRunner::ended, this, [this](const QString& failure) {
        refresh_state();
        emit operation_ended(failure);
    });
    server_log_.start();
}

// The operation goes first: its steps may hold on to the process.
ServerSupervisor::~ServerSupervisor() { runner_.drop(); }

ServerState ServerSupervisor::state() const {
    // A stop whose process has just ended is over, though its steps have not yet heard.
    const Operation* operation = runner_.running();
    // During a stop, a live process gives Stopping or Saving from the operation's activity; once
    // the process is gone this is true, the switch is skipped and the result is Stopped.
    const bool stop_over = operation && operation->ends_server() && !process_.running();
    if (operation && !stop_over) {
        switch (operation->activity()) {
            case ServerActivity::Saving:
                return ServerState::Saving;
            case ServerActivity::Stopping:
                return ServerState::Stopping;
            case ServerActivity::Starting:
                return ServerState::Starting;
            case ServerActivity::Updating:
                return ServerState::Updating;
            case ServerActivity::BackingUp:
                return ServerState::BackingUp;
            case ServerActivity::Restoring:
                return ServerState::Restoring;
            // An operation without an activity of its own leaves the answer to the process and its
            // readiness.
            case ServerActivity::None:
                break;
        }
    }
    if (!process_.running()) return ServerState::Stopped;
    return server_ready() ? ServerState::Running : ServerState::Loading;
}

// Emits on a change only, so callers may refresh as often as they like without repeating the
// signal.
void ServerSupervisor::show_state(ServerState state) {
    if (state == shown_state_) return;
    shown_state_ = state;
    emit state_changed(state);
}

void ServerSupervisor::refresh_state() { show_state(state()); }

// Counts a server that is down but about to come up: work is queued, the current operation is busy
// starting, or it has a follow-up. A plain check of the process would miss the gap in the middle
// of a restart.
bool ServerSupervisor::running_or_starting() const {
    if (process_.running() || runner_.has_queued()) return true;
    const Operation* operation = runner_.current();
    return operation &&
           (operation->busy_with() == ServerActivity::Starting || !operation->follow_up().isEmpty());
}

bool ServerSupervisor::backup_running() const {
    return operation() && operation()->busy_with() == ServerActivity::BackingUp;
}

QString ServerSupervisor::follow_up() const { return operation() ? operation()->follow_up() : QString(); }

bool ServerSupervisor::adopt_running_server(const RunningPrograms& running) {
    const auto pid = process_.adopt(running);
    if (!pid) return false;
    // The start time of a process found running is unknown, so on_server_exit will pass -1 as its
    // run time.
    started_ms_.reset();
    readiness_ = Readiness::already_ready(*context_.clock, server_log_, rcon_);
    // Whoever started it, the fields are the best guess at its console and world.
    server_rcon_ = ::rcon_target(config_.settings());
    server_map_ = config_.settings().map;
    context_.log(QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(*pid));
    refresh_state();
    return true;
}

std::unique_ptr<Step> ServerSupervisor::start_steps(LaunchSource source, bool attended,
                                                    bool tell_when_found_running) {
    return ::start_steps(*context_.clock, *this, source, attended, tell_when_found_running);
}

const Log& ServerSupervisor::launch_log() const { return context_.log; }

// LastCommand repeats the launch that last succeeded, whatever the settings say now; with no such
// launch yet, it falls back to the current settings. The result holds either the launch or a text
// in its place.
std::variant<ServerLaunch, QString> ServerSupervisor::launch_plan(LaunchSource source) const {
    if (source == LaunchSource::LastCommand && last_launch_) return *last_launch_;
    return server_launch(config_.settings(), context_.paths.server_exe);
}

// The checks run in this order and the first problem found is the one reported: runtime,
// installation, the check against other servers, then ports already taken.
std::optional<QString> ServerSupervisor::machine_problem(const ServerLaunch& launch) const {
    if (auto missing = missing_runtime(context_.paths.system_dir)) return missing;
    if (auto unfinished = incomplete_install(context_.paths)) return unfinished;
    if (auto clash = start_check()) return clash;
    return taken_port(launch.game_port, launch.rcon_port);
}

// Returns the reason for a failure, or nothing once the process runs. The facts of the run are
// recorded only after a successful start, so a failed attempt leaves last_launch_ as it was and a
// crash restart still has a command that worked.
std::optional<QString> ServerSupervisor::start_process(const ServerLaunch& launch) {
    if (launch.rcon.password.isEmpty())
        context_.log(
            QStringLiteral("未设置管理员密码：无法通过 RCON 保存世界，停止服务器时未保存的进度会丢失"));
    // A new or copied server has no copies of its own yet: it would start with the game's defaults.
    if (auto failure = write_missing_server_copies(context_.paths, context_.log)) return failure;
    context_.log(QStringLiteral("启动命令：") + launch.logged_command);
    if (auto error = process_.start(launch.command, context_.paths.server_working_dir)) {
        refresh_state();
        return error;
    }
    last_launch_ = launch;
    started_ms_ = context_.clock->now_ms();
    server_rcon_ = launch.rcon;
    server_map_ = launch.map;
    context_.log(QStringLiteral("服务器进程已启动 (PID: %1)").arg(*process_.pid()));
    // Built after server_rcon_ and started_ms_ are set, since it is given both. The callback asks
    // at the time of the call whether the running operation is ending the server.
    readiness_ = std::make_unique<Readiness>(
        *context_.clock, server_log_,
        Readiness::Console{rcon_, server_rcon_,
                           [this] { return runner_.running() && runner_.running()->ends_server(); }},
        *started_ms_, config_.settings().ready_wait);
    watch_readiness();
    refresh_state();
    return std::nullopt;
}

void ServerSupervisor::watch_readiness() {
    connect(readiness_.get(), &Readiness::became_ready, this, [this](qint64 load_ms) {
        // Whole seconds, split for the log: 125000 ms gives 125 s, shown as 2 分 5 秒.
        const qint64 seconds = load_ms / 1000;
        context_.log(QStringLiteral("服务器已就绪，玩家可以加入 (加载用时 %1 分 %2 秒)")
                         .arg(seconds / 60)
                         .arg(seconds % 60));
        refresh_state();
        emit became_ready();
    });
    // A start that waits for the loading says it itself, as the reason it ends.
    connect(readiness_.get(), &Readiness::overdue, this, [this](std::chrono::minutes limit) {
        if (runner_.running() && runner_.running()->waits_for_readiness()) return;
        context_.log(QStringLiteral("服务器启动已超过 %1 分钟仍未就绪，请查看服务器日志").arg(limit.count()));
    });
}

// The world file sits in a folder of the map's own name: a map `M` gives `M/M.ark` under the saved
// arks folder.
SaveWorldStep::Target ServerSupervisor::save_target() const {
    return {server_rcon_, context_.paths.server_log_file,
            QDir(context_.paths.saved_arks_dir)
                .filePath(server_map_ + u'/' + server_map_ + QStringLiteral(".ark"))};
}

// The plan is made when the step's turn comes, not when the operation is put together, so it uses
// the process, console and waits of that moment. If the server has ended by then, the null step
// leaves nothing to stop.
std::unique_ptr<Step> ServerSupervisor::stop_step() {
    return std::make_unique<DeferredStep>(*context_.clock, [this]() -> std::unique_ptr<Step> {
        if (!process_.running()) {
            context_.log(QStringLiteral("服务器未在运行"));
            return nullptr;
        }
        StopPlan plan;
        plan.process = process_.handle();
        plan.save = save_target();
        plan.save_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.settings().save_wait);
        plan.exit_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.settings().exit_wait);
        plan.outside_wait = STOP_WAIT;
        // Cleared for each stop, so that a kill in an earlier one cannot colour this one's log
        // line; on_kill sets it and on_server_exit reads and clears it.
        stop_forced_ = false;
        plan.on_kill = [this] { stop_forced_ = true; };
        return stop_recipe(*context_.clock, context_.log, rcon_, plan);
    });
}

// Runs after process_ has let go of the process, so state() no longer sees it running. The end is
// classified first, while the operation and the console deadline still tell why it came; the
// operation hears of it through process_ended only after the signals have gone out.
void ServerSupervisor::on_server_exit(int exit_code) {
    Operation* operation = runner_.running();
    // An end counts as requested when the running operation ends the server, or when it comes no
    // later than the deadline set by expect_exit_from_console. A deadline of -1 means that none is
    // set.
    const bool requested =
        (operation && operation->ends_server()) ||
        (console_exit_until_ms_ >= 0 && context_.clock->now_ms() <= console_exit_until_ms_);
    // The deadline serves one exit; left in place, it could make a crash of the next run look
    // requested.
    console_exit_until_ms_ = -1;
    readiness_.reset();
    // Taking the start time also clears it, so it cannot be applied to a later process; -1 stands
    // for an unknown run time.
    const qint64 ran_ms =
        started_ms_ ? context_.clock->now_ms() - *std::exchange(started_ms_, std::nullopt) : -1;
    // The watchdog is told of requested ends too, with the flag that marks them; its answer
    // decides whether the log line of a crash carries the runtime hint.
    const bool quick = watchdog_.note_end(exit_code, ran_ms, requested);
    const QString code = exit_code_text(exit_code);
    context_.log(QStringLiteral("服务器进程已退出 (退出代码: %1)").arg(code));
    emit server_exited();
    if (!requested) {
        context_.log(QStringLiteral("服务器意外退出 (退出代码: %1)").arg(code) +
                     (quick ? QStringLiteral("（%1）").arg(RUNTIME_HINT) : QString()));
        emit crashed(code);
        if (operation) operation->process_ended();
        on_crash();
        return;
    }
    context_.log(std::exchange(stop_forced_, false) ? QStringLiteral("服务器已被强制终止")
                                                    : QStringLiteral("服务器已停止"));
    // Stopped, before whatever follows the stop begins.
    show_state(ServerState::Stopped);
    emit stopped();
    if (operation) operation->process_ended();
    refresh_state();
}

// Restarts only when the configuration asks for it and the watchdog does not refuse. A refusal is
// logged and also shown in a box, where the runtime hint is added if quick exits were the cause.
void ServerSupervisor::on_crash() {
    refresh_state();
    if (!config_.settings().auto_restart_on_crash) return;
    if (const auto refusal = watchdog_.refusal(context_.clock->now_ms())) {
        context_.log(refusal->line);
        tell(Notice::error(refusal->quick_exits ? refusal->line + u'\n' + RUNTIME_HINT : refusal->line));
        return;
    }
    context_.log(QStringLiteral("服务器将在 10 秒后自动重启"));
    // A backup outlives the crash of the server it saved; the restart waits for it.
    runner_.run_after_current(this, [this] { run_crash_restart(); }, QStringLiteral("已取消自动重启"));
}

// Builds the restart as three steps: the delay, the counting and announcing, then the start. All
// are unattended, and the first two report Starting, so the state reads as starting during the
// wait although no process exists.
void ServerSupervisor::run_crash_restart() {
    auto restart = std::make_unique<Operation>(*context_.clock, QStringLiteral("自动重启"), QString(),
                                               QStringLiteral("已取消自动重启"));
    restart->then(std::make_unique<WaitStep>(*context_.clock, CRASH_RESTART_DELAY, ServerActivity::Starting))
        .then(std::make_unique<CallStep>(
            *context_.clock,
            [this] {
                // Counted after the delay, so a restart called off while waiting is not added to
                // the watchdog's count.
                const int count = watchdog_.note_restart(context_.clock->now_ms());
                context_.log(QStringLiteral("正在自动重启服务器 (第 %1 次)").arg(count));
                emit restarting_after_crash();
                return QString();
            },
            ServerActivity::Starting))
        .then(start_steps(LaunchSource::LastCommand, false));
    runner_.run(std::move(restart));
}

// Returns whether the runner dealt with the stop request itself; a refusal is shown as a warning
// and does not change that result.
bool ServerSupervisor::stop_during_operation() {
    const auto called_off = runner_.call_off_for_stop();
    if (called_off.refusal) tell(Notice::warning(*called_off.refusal));
    return called_off.handled;
}

// Prepares for an exit caused by a console command, so that on_server_exit does not take it for a
// crash. Without a running process or a console password there is nothing to expect.
void ServerSupervisor::expect_exit_from_console() {
    if (!process_.running() || server_rcon_.password.isEmpty()) return;
    const auto exit_wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(config_.settings().exit_wait);
    if (Operation* operation = runner_.current()) {
        // Another operation holds the runner, so a deadline is kept instead: at 1000 ms with an
        // exit wait of 60 s it is 61000, and an exit at 61000 still counts as requested. An
        // operation that ends the server needs none, as its exit counts as requested anyway.
        if (!operation->ends_server()) console_exit_until_ms_ = context_.clock->now_ms() + exit_wait.count();
        return;
    }
    // With the runner idle, the wait becomes an operation of its own, limited by the configured
    // exit wait.
    auto wait = std::make_unique<Operation>(*context_.clock, QStringLiteral("停止"));
    wait->then(std::make_unique<WaitForExitStep>(*context_.clock, exit_wait));
    runner_.run(std::move(wait));
}

// Drops what the current operation would still do after the stop, such as starting the server
// again, and logs that the program closes once the server has stopped.
void ServerSupervisor::stay_stopped_after_stop() {
    if (Operation* operation = runner_.current()) operation->give_up_remaining();
    context_.log(QStringLiteral("正在等待服务器停止，停止后 Quorvane 将关闭"));
}
