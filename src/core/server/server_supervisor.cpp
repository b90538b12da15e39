#include "core/server/server_supervisor.h"

#include <QDir>

#include "core/app/app_context.h"
#include "core/app/clock.h"
#include "core/app/run_in_background.h"
#include "core/config/config_store.h"
#include "core/server/cluster.h"
#include "core/server/launch_command.h"
#include "core/server/operation/recipes.h"
#include "core/server/start_checks.h"
#include "core/server/steps/simple_steps.h"
#include "platform/child_process.h"

namespace {

const QString CRASH_RESTART = QStringLiteral("自动重启");
const QString RUNTIME_HINT = QStringLiteral("可能缺少运行库：请安装 Microsoft Visual C++ 运行库和 DirectX");

QString exit_code_text(int exit_code) {
    return exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE ? QStringLiteral("未知")
                                                                  : QString::number(exit_code);
}

}  // namespace

QString server_state_text(ServerState state) {
    switch (state) {
        case ServerState::Stopped: return QStringLiteral("已停止");
        case ServerState::Starting: return QStringLiteral("正在启动");
        case ServerState::Loading: return QStringLiteral("正在加载");
        case ServerState::Running: return QStringLiteral("运行中");
        case ServerState::Saving: return QStringLiteral("正在保存");
        case ServerState::Stopping: return QStringLiteral("正在停止");
        case ServerState::Updating: return QStringLiteral("正在更新");
        case ServerState::BackingUp: return QStringLiteral("正在备份");
        case ServerState::Restoring: return QStringLiteral("正在恢复");
    }
    return {};
}

ServerSupervisor::ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent)
    : QObject(parent),
      context_(context),
      config_(config),
      process_(context.paths.server_exe),
      rcon_(*context.clock),
      server_log_(*context.clock, context.paths.server_log_file) {
    connect(&process_, &ServerProcess::ended, this, &ServerSupervisor::on_server_exit);
    connect(&server_log_, &ServerLogFollower::lines_added, this, &ServerSupervisor::on_log_lines);
    // Whatever the command, an answer means that the server is up.
    connect(&rcon_, &RconClient::answered, this, [this] {
        const bool stopping = operation_ && operation_->ends_server();
        if (!stopping && still_loading(loading_serial_)) become_ready();
    });
    server_log_.start();
}

// The operation goes first: its steps may hold on to the process.
ServerSupervisor::~ServerSupervisor() { drop_operation(); }

void ServerSupervisor::drop_operation() {
    operation_.reset();
    crash_restart_waits_ = false;
}

ServerState ServerSupervisor::state() const {
    if (launching_ || cluster_check_pending_) return ServerState::Starting;
    // A stop whose process has just ended is over, though its steps have not yet heard.
    const bool stop_over = operation_ && operation_->ends_server() && !process_.running();
    if (operation_ && !stop_over) {
        switch (operation_->activity()) {
            case ServerActivity::Saving: return ServerState::Saving;
            case ServerActivity::Stopping: return ServerState::Stopping;
            case ServerActivity::Starting: return ServerState::Starting;
            case ServerActivity::Updating: return ServerState::Updating;
            case ServerActivity::BackingUp: return ServerState::BackingUp;
            case ServerActivity::Restoring: return ServerState::Restoring;
            case ServerActivity::None: break;
        }
    }
    if (!process_.running()) return ServerState::Stopped;
    return ready_ ? ServerState::Running : ServerState::Loading;
}

void ServerSupervisor::show_state(ServerState state) {
    if (state == shown_state_) return;
    shown_state_ = state;
    emit state_changed(state);
}

void ServerSupervisor::refresh_state() { show_state(state()); }

bool ServerSupervisor::backup_running() const {
    return operation_ && operation_->busy_with() == ServerActivity::BackingUp;
}

QString ServerSupervisor::follow_up() const { return operation_ ? operation_->follow_up() : QString(); }

bool ServerSupervisor::adopt_running_server(const RunningPrograms& running) {
    const auto pid = process_.adopt(running);
    if (!pid) return false;
    started_ms_.reset();
    // Found running: whether it has finished loading is not known, and
    // holding back what needs a ready server would be worse than trying.
    ready_ = true;
    ++loading_serial_;
    // Whoever started it, the fields are the best guess at its console and world.
    server_rcon_ = rcon_target_of(config_.current());
    server_map_ = config_.value(ConfigKey::Map);
    context_.log(QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(*pid));
    refresh_state();
    return true;
}

RconTarget ServerSupervisor::rcon_target_of(const ToolConfig& config) {
    RconTarget rcon;
    rcon.port = static_cast<quint16>(config_value(config, ConfigKey::RconPort).toUInt());
    rcon.password = config_value(config, ConfigKey::AdminPassword);
    return rcon;
}

ServerSupervisor::Launch ServerSupervisor::launch_from(const ToolConfig& config) const {
    const QString server_exe = QDir::toNativeSeparators(context_.paths.server_exe);
    Launch launch{build_start_cmd(config, server_exe), start_cmd_for_log(config, server_exe), rcon_target_of(config),
                  config_value(config, ConfigKey::Map), in_cluster(config) ? cluster_folder(config) : QString()};
    launch.game_port = config_value(config, ConfigKey::Port).toInt();
    launch.rcon_port = rcon_enabled(config) ? config_value(config, ConfigKey::RconPort).toInt() : 0;
    return launch;
}

ServerSupervisor::Launched ServerSupervisor::launch_from_config(bool someone_waits) {
    // Checked before the stop of a restart already; the fields may have
    // changed during the stop.
    if (const auto problem = launch_options_problem(config_.current())) {
        tell(Notice::error(QStringLiteral("无法启动服务器：") + *problem));
        return Launched::Failed;
    }
    return launch(launch_from(config_.current()), someone_waits);
}

ServerSupervisor::Launched ServerSupervisor::launch_last_command(bool someone_waits) {
    if (!last_launch_) return launch_from_config(someone_waits);
    return launch(*last_launch_, someone_waits);
}

ServerSupervisor::Launched ServerSupervisor::launch(const Launch& launch, bool someone_waits) {
    if (adopt_running_server()) return Launched::FoundRunning;
    if (!launch.cluster_dir.isEmpty()) {
        check_cluster_then_start(launch, someone_waits);
        return Launched::WaitsForClusterCheck;
    }
    return start_process(launch, someone_waits);
}

// Every start of a server in a cluster passes here, whoever asked for it: a
// share that went away or turned read-only would otherwise leave the server
// running with travellers that vanish.
void ServerSupervisor::check_cluster_then_start(const Launch& launch, bool someone_waits) {
    const quint64 check = ++cluster_checks_;
    cluster_check_pending_ = true;
    refresh_state();
    context_.log(QStringLiteral("正在检查集群文件夹：") + launch.cluster_dir);
    run_in_background(
        this, [folder = launch.cluster_dir] { return cluster_folder_problem(folder); },
        [this, launch, check, someone_waits](const std::optional<QString>& problem) {
            if (!cluster_check_pending_ || check != cluster_checks_) return;  // called off
            cluster_check_pending_ = false;
            if (problem) {
                const QString message = QStringLiteral("无法启动服务器：") + *problem;
                context_.log(message);
                refresh_state();
                tell(Notice::error(message));
                return;
            }
            // Someone may have started it meanwhile.
            if (!adopt_running_server()) start_process(launch, someone_waits);
        });
}

// Looked at on every start, whoever asked for it: another program on a port
// or a missing runtime would only make the server end at once.
std::optional<QString> ServerSupervisor::machine_problem(const Launch& launch) const {
    if (auto missing = missing_runtime(context_.paths.system_dir)) return missing;
    return taken_port(launch.game_port, launch.rcon_port);
}

ServerSupervisor::Launched ServerSupervisor::start_process(const Launch& launch, bool someone_waits) {
    if (const auto problem = machine_problem(launch)) {
        const QString message = QStringLiteral("无法启动服务器：") + *problem;
        context_.log(message);
        refresh_state();
        if (someone_waits) tell(Notice::error(message));
        return Launched::Failed;
    }
    launching_ = true;
    refresh_state();
    if (launch.rcon.password.isEmpty())
        context_.log(QStringLiteral("未设置管理员密码：无法通过 RCON 保存世界，停止服务器时未保存的进度会丢失"));
    context_.log(QStringLiteral("启动命令：") + launch.logged_command);
    const auto error = process_.start(launch.command, context_.paths.server_working_dir);
    launching_ = false;
    if (error) {
        const QString message = QStringLiteral("启动服务器失败：") + *error;
        context_.log(message);
        refresh_state();
        tell(Notice::error(message));
        return Launched::Failed;
    }
    last_launch_ = launch;
    started_ms_ = context_.clock->now_ms();
    server_rcon_ = launch.rcon;
    server_map_ = launch.map;
    context_.log(QStringLiteral("服务器进程已启动 (PID: %1)").arg(*process_.pid()));
    begin_loading();
    refresh_state();
    return Launched::Started;
}

void ServerSupervisor::begin_loading() {
    ready_ = false;
    const std::uint64_t loading = ++loading_serial_;
    ready_reads_after_ = server_log_.reads_begun();
    context_.clock->call_after(FIRST_READY_PROBE, this, [this, loading] { probe_ready(loading); });
    const std::chrono::minutes wait = config_.ready_wait();
    context_.clock->call_after(wait, this, [this, loading, wait] { warn_still_loading(loading, wait); });
}

bool ServerSupervisor::still_loading(std::uint64_t loading) const {
    return loading == loading_serial_ && process_.running() && !ready_;
}

void ServerSupervisor::on_log_lines(const ServerLogLines& added) {
    if (!added.fresh || added.read <= ready_reads_after_ || !still_loading(loading_serial_)) return;
    if (std::any_of(added.lines.begin(), added.lines.end(), is_ready_line)) become_ready();
}

// Any answer will do: the console opens only once the server is up.
void ServerSupervisor::probe_ready(std::uint64_t loading) {
    if (!still_loading(loading)) return;
    if (server_rcon_.password.isEmpty()) return;  // no console to ask: the log alone tells
    // A stop under way has the console to itself; its end ends the loading too.
    if (operation_ && operation_->ends_server()) {
        context_.clock->call_after(READY_PROBE, this, [this, loading] { probe_ready(loading); });
        return;
    }
    rcon_.set_target(server_rcon_);
    rcon_.send(QStringLiteral("ListPlayers"), READY_PROBE, this, [this, loading](const RconReply&) {
        // An answer has made it ready already.
        if (!still_loading(loading)) return;
        context_.clock->call_after(READY_PROBE, this, [this, loading] { probe_ready(loading); });
    });
}

void ServerSupervisor::warn_still_loading(std::uint64_t loading, std::chrono::minutes waited) {
    if (!still_loading(loading)) return;
    context_.log(QStringLiteral("服务器启动已超过 %1 分钟仍未就绪，请查看服务器日志").arg(waited.count()));
}

void ServerSupervisor::become_ready() {
    ready_ = true;
    if (started_ms_) {
        const qint64 seconds = std::max<qint64>(0, (context_.clock->now_ms() - *started_ms_) / 1000);
        context_.log(QStringLiteral("服务器已就绪，玩家可以加入 (加载用时 %1 分 %2 秒)").arg(seconds / 60).arg(seconds % 60));
    }
    refresh_state();
    if (started_ms_) emit became_ready();
}

SaveWorldStep::Target ServerSupervisor::save_target() const {
    return {server_rcon_, context_.paths.server_log_file,
            QDir(context_.paths.saved_arks_dir).filePath(server_map_ + u'/' + server_map_ + QStringLiteral(".ark"))};
}

std::unique_ptr<Step> ServerSupervisor::stop_step() {
    return std::make_unique<DeferredStep>(*context_.clock, [this]() -> std::unique_ptr<Step> {
        if (!process_.running()) {
            context_.log(QStringLiteral("服务器未在运行"));
            return nullptr;
        }
        StopPlan plan;
        plan.process = process_.handle();
        plan.save = save_target();
        plan.save_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.save_wait());
        plan.exit_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.exit_wait());
        plan.outside_wait = STOP_WAIT;
        stop_forced_ = false;
        plan.on_kill = [this] { stop_forced_ = true; };
        return stop_recipe(*context_.clock, context_.log, rcon_, plan);
    });
}

void ServerSupervisor::on_server_exit(int exit_code) {
    const bool requested = (operation_ && operation_->ends_server()) ||
                           (console_exit_until_ms_ >= 0 && context_.clock->now_ms() <= console_exit_until_ms_);
    console_exit_until_ms_ = -1;
    ready_ = false;
    const qint64 ran_ms = started_ms_ ? context_.clock->now_ms() - *std::exchange(started_ms_, std::nullopt) : -1;
    const bool quick = exit_code == DLL_NOT_FOUND_EXIT_CODE || (ran_ms >= 0 && ran_ms <= QUICK_EXIT.count());
    quick_exits_ = !requested && quick ? quick_exits_ + 1 : 0;
    const QString code = exit_code_text(exit_code);
    context_.log(QStringLiteral("服务器进程已退出 (退出代码: %1)").arg(code));
    emit server_exited();
    if (!requested) {
        context_.log(QStringLiteral("服务器意外退出 (退出代码: %1)").arg(code) +
                     (quick ? QStringLiteral("（%1）").arg(RUNTIME_HINT) : QString()));
        emit crashed(code);
        if (operation_) operation_->process_ended();
        on_crash();
        return;
    }
    context_.log(std::exchange(stop_forced_, false) ? QStringLiteral("服务器已被强制终止")
                                                    : QStringLiteral("服务器已停止"));
    // Stopped, before whatever follows the stop begins.
    show_state(ServerState::Stopped);
    emit stopped();
    if (operation_) operation_->process_ended();
    refresh_state();
}

void ServerSupervisor::on_crash() {
    refresh_state();
    if (!config_.auto_restart_on_crash()) return;

    // The same cause would end every restart as quickly.
    if (quick_exits_ >= QUICK_EXITS_IN_A_ROW) {
        quick_exits_ = 0;
        const QString message =
            QStringLiteral("服务器连续 %1 次启动后立即退出，已停止自动重启").arg(QUICK_EXITS_IN_A_ROW);
        context_.log(message);
        tell(Notice::error(message + u'\n' + RUNTIME_HINT));
        return;
    }
    const qint64 now = context_.clock->now_ms();
    while (!crash_restarts_ms_.empty() && now - crash_restarts_ms_.front() >= CRASH_WINDOW.count())
        crash_restarts_ms_.pop_front();
    if (crash_restarts_ms_.size() >= CRASH_RESTARTS_IN_WINDOW) {
        const QString message = QStringLiteral("服务器在 15 分钟内崩溃 3 次，已停止自动重启");
        context_.log(message);
        tell(Notice::error(message));
        return;
    }
    context_.log(QStringLiteral("服务器将在 10 秒后自动重启"));
    // A backup outlives the crash of the server it saved; the restart waits for it.
    if (operation_)
        crash_restart_waits_ = true;
    else
        run_crash_restart();
}

void ServerSupervisor::run_crash_restart() {
    auto restart = std::make_unique<Operation>(*context_.clock, CRASH_RESTART);
    restart->then(std::make_unique<WaitStep>(*context_.clock, CRASH_RESTART_DELAY, ServerActivity::Starting))
        .then(std::make_unique<CallStep>(*context_.clock, [this] {
            crash_restarts_ms_.push_back(context_.clock->now_ms());
            context_.log(QStringLiteral("正在自动重启服务器 (第 %1 次)").arg(crash_restarts_ms_.size()));
            emit restarting_after_crash();
            launch_last_command(false);
            return QString();
        }, ServerActivity::Starting));
    run(std::move(restart));
}

std::optional<QString> ServerSupervisor::busy_refusal(const QString& action) const {
    if (cluster_check_pending_) return QStringLiteral("服务器正在启动，请稍候再%1。").arg(action);
    if (!operation_) return std::nullopt;
    ServerActivity busy = operation_->busy_with();
    if (busy == ServerActivity::None) busy = last_busy_;
    switch (busy) {
        case ServerActivity::Starting: return QStringLiteral("服务器正在启动，请稍候再%1。").arg(action);
        case ServerActivity::Updating: return QStringLiteral("服务器正在更新，请等待更新完成后再%1。").arg(action);
        case ServerActivity::BackingUp: return QStringLiteral("正在备份，请等待备份完成后再%1。").arg(action);
        case ServerActivity::Restoring: return QStringLiteral("正在恢复备份，请等待恢复完成后再%1。").arg(action);
        case ServerActivity::Saving:
        case ServerActivity::Stopping:
        case ServerActivity::None: break;
    }
    return QStringLiteral("服务器正在停止，请等待停止完成后再%1。").arg(action);
}

void ServerSupervisor::run(std::unique_ptr<Operation> operation) {
    operation_ = std::move(operation);
    last_busy_ = ServerActivity::None;
    Operation* running = operation_.get();
    connect(running, &Step::activity_changed, this, [this] {
        if (operation_ && operation_->busy_with() != ServerActivity::None) last_busy_ = operation_->busy_with();
        refresh_state();
    });
    connect(running, &Step::notice, this, &ServerSupervisor::notice);
    connect(running, &Step::progress, this, &ServerSupervisor::progress);
    connect(running, &Step::ended, this, &ServerSupervisor::on_operation_ended);
    running->start();
    refresh_state();
}

// The operation may be on the stack (it ended from inside): it goes once that unwinds.
void ServerSupervisor::on_operation_ended(const QString& failure) {
    if (!operation_ || sender() != operation_.get()) return;
    operation_.release()->deleteLater();
    emit progress(QString(), -1);
    if (!failure.isEmpty()) context_.log(failure);
    refresh_state();
    if (std::exchange(crash_restart_waits_, false)) run_crash_restart();
}

bool ServerSupervisor::stop_during_operation() {
    if (cluster_check_pending_) {
        cluster_check_pending_ = false;
        context_.log(QStringLiteral("已取消启动"));
        refresh_state();
        return true;
    }
    // A crash restart that waits for a backup is called off even while the backup runs.
    if (crash_restart_waits_) {
        crash_restart_waits_ = false;
        context_.log(QStringLiteral("已取消自动重启"));
        return true;
    }
    if (!operation_) return false;
    switch (operation_->busy_with()) {
        case ServerActivity::Starting: {
            context_.log(operation_->name() == CRASH_RESTART ? QStringLiteral("已取消自动重启")
                                                             : QStringLiteral("已取消重启"));
            // Gone at once: the wait's timer must not start the server later.
            operation_.reset();
            refresh_state();
            return true;
        }
        case ServerActivity::Saving:
        case ServerActivity::Stopping:
            context_.log(QStringLiteral("服务器正在停止，请稍候"));
            return true;
        case ServerActivity::Updating:
            if (operation_->has_remaining()) {
                operation_->give_up_follow_up();
                context_.log(QStringLiteral("更新完成后将不再启动服务器"));
            } else {
                context_.log(QStringLiteral("服务器未在运行"));
            }
            return true;
        case ServerActivity::BackingUp:
        case ServerActivity::Restoring:
        case ServerActivity::None:
            tell(Notice::warning(*busy_refusal(QStringLiteral("停止"))));
            return true;
    }
    return true;
}

void ServerSupervisor::expect_exit_from_console() {
    if (!process_.running() || server_rcon_.password.isEmpty()) return;
    const auto exit_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.exit_wait());
    if (operation_) {
        if (!operation_->ends_server()) console_exit_until_ms_ = context_.clock->now_ms() + exit_wait.count();
        return;
    }
    auto wait = std::make_unique<Operation>(*context_.clock, QStringLiteral("停止"));
    wait->then(std::make_unique<WaitForExitStep>(*context_.clock, exit_wait));
    run(std::move(wait));
}

void ServerSupervisor::stay_stopped_after_stop() {
    if (operation_) operation_->give_up_remaining();
    context_.log(QStringLiteral("正在等待服务器停止，停止后 Quorvane 将关闭"));
}
