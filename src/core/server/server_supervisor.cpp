#include "core/server/server_supervisor.h"

#include <QDir>

#include "core/app/app_context.h"
#include "core/app/clock.h"
#include "core/config/config_store.h"
#include "core/server/launch_command.h"
#include "core/server/server_update.h"
#include "core/server/start_program.h"
#include "platform/child_process.h"
#include "platform/process_search.h"

namespace {

const QString WARNING = QStringLiteral("警告");

QString exit_code_text(int exit_code) {
    return exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE ? QStringLiteral("未知")
                                                                  : QString::number(exit_code);
}

}  // namespace

QString server_state_text(ServerState state) {
    switch (state) {
        case ServerState::Stopped: return QStringLiteral("已停止");
        case ServerState::Starting: return QStringLiteral("正在启动");
        case ServerState::Running: return QStringLiteral("运行中");
        case ServerState::Stopping: return QStringLiteral("正在停止");
        case ServerState::Updating: return QStringLiteral("正在更新");
    }
    return {};
}

ServerSupervisor::ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent)
    : QObject(parent), context_(context), config_(config) {}

ServerSupervisor::~ServerSupervisor() {
    // The watch threads post to this object; they end before it does. The
    // processes themselves run on.
    server_watch_.reset();
    steamcmd_watch_.reset();
}

std::optional<std::int64_t> ServerSupervisor::server_pid() const {
    if (!server_) return std::nullopt;
    return server_->id();
}

void ServerSupervisor::set_state(ServerState state) {
    if (state == state_) return;
    state_ = state;
    emit state_changed(state);
}

bool ServerSupervisor::adopt_running_server() {
    if (server_) return false;
    for (const std::int64_t pid :
         platform::find_processes(QDir::toNativeSeparators(context_.paths.server_exe).toStdString())) {
        auto opened = platform::ChildProcess::open(pid);
        if (!opened.process) continue;  // it ended meanwhile
        server_ = std::move(opened.process);
        watch_server();
        context_.log(QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(pid));
        set_state(ServerState::Running);
        return true;
    }
    return false;
}

// One operation at a time: `action` ("启动", "更新", ...) is refused while
// another one is under way.
bool ServerSupervisor::refuse_while_busy(const QString& action) {
    QString text;
    switch (state_) {
        case ServerState::Starting:
            text = QStringLiteral("服务器正在启动，请稍候再%1。").arg(action);
            break;
        case ServerState::Stopping:
            text = QStringLiteral("服务器正在停止，请等待停止完成后再%1。").arg(action);
            break;
        case ServerState::Updating:
            text = QStringLiteral("服务器正在更新，请等待更新完成后再%1。").arg(action);
            break;
        case ServerState::Stopped:
        case ServerState::Running:
            return false;
    }
    context_.boxes->warning(WARNING, text);
    return true;
}

void ServerSupervisor::start() {
    const auto already_running = [this] {
        context_.boxes->warning(WARNING, QStringLiteral("服务器已在运行中！"));
    };
    if (state_ == ServerState::Running) {
        already_running();
        return;
    }
    if (refuse_while_busy(QStringLiteral("启动"))) return;
    if (!launch_from_config()) already_running();
}

bool ServerSupervisor::launch_from_config() {
    const ToolConfig config = config_.current();
    const QString server_exe = QDir::toNativeSeparators(context_.paths.server_exe);
    return launch(build_start_cmd(config, server_exe), start_cmd_for_log(config, server_exe));
}

void ServerSupervisor::launch_last_command() {
    if (last_command_.isEmpty()) {
        launch_from_config();
        return;
    }
    launch(last_command_, last_logged_command_);
}

bool ServerSupervisor::launch(const QStringList& command, const QString& logged_command) {
    // Never a second server on the same folder, whoever started the first.
    if (adopt_running_server()) return false;
    set_state(ServerState::Starting);
    context_.log(QStringLiteral("启动命令：") + logged_command);
    auto started = start_program(command, context_.paths.server_working_dir);
    if (!started.process) {
        const QString message = QStringLiteral("启动服务器失败：") + QString::fromStdString(started.error);
        context_.log(message);
        set_state(ServerState::Stopped);
        context_.boxes->error(QStringLiteral("错误"), message);
        return true;
    }
    last_command_ = command;
    last_logged_command_ = logged_command;
    server_ = std::move(started.process);
    watch_server();
    context_.log(QStringLiteral("服务器进程已启动 (PID: %1)").arg(server_->id()));
    set_state(ServerState::Running);
    return true;
}

void ServerSupervisor::watch_server() {
    const std::uint64_t serial = ++server_serial_;
    server_watch_ = std::make_unique<platform::ExitWatch>(server_, [this, serial](int exit_code) {
        QMetaObject::invokeMethod(
            this, [this, serial, exit_code] { on_server_exit(serial, exit_code); }, Qt::QueuedConnection);
    });
}

void ServerSupervisor::on_server_exit(std::uint64_t serial, int exit_code) {
    if (serial != server_serial_ || !server_) return;
    server_watch_.reset();
    server_.reset();
    const QString code = exit_code_text(exit_code);
    context_.log(QStringLiteral("服务器进程已退出 (退出代码: %1)").arg(code));
    if (!stop_requested_) {
        context_.log(QStringLiteral("服务器意外退出 (退出代码: %1)").arg(code));
        on_crash();
        return;
    }
    stop_requested_ = false;
    context_.log(stop_forced_ ? QStringLiteral("服务器已被强制终止") : QStringLiteral("服务器已停止"));
    set_state(ServerState::Stopped);
    if (auto next = std::exchange(after_stop_, {})) next();
}

void ServerSupervisor::on_crash() {
    set_state(ServerState::Stopped);
    if (!config_.auto_restart_on_crash()) return;

    const qint64 now = context_.clock->now_ms();
    while (!crash_restarts_ms_.empty() && now - crash_restarts_ms_.front() >= CRASH_WINDOW.count())
        crash_restarts_ms_.pop_front();
    if (crash_restarts_ms_.size() >= CRASH_RESTARTS_IN_WINDOW) {
        const QString message = QStringLiteral("服务器在 15 分钟内崩溃 3 次，已停止自动重启");
        context_.log(message);
        context_.boxes->error(QStringLiteral("错误"), message);
        return;
    }
    context_.log(QStringLiteral("服务器将在 10 秒后自动重启"));
    start_after(CRASH_RESTART_DELAY, PendingStart::CrashRestart, [this] {
        crash_restarts_ms_.push_back(context_.clock->now_ms());
        context_.log(QStringLiteral("正在自动重启服务器 (第 %1 次)").arg(crash_restarts_ms_.size()));
        launch_last_command();
    });
}

void ServerSupervisor::start_after(std::chrono::milliseconds delay, PendingStart kind,
                                   std::function<void()> launch_step) {
    const std::uint64_t token = ++pending_start_;
    pending_kind_ = kind;
    set_state(ServerState::Starting);
    context_.clock->call_after(delay, this, [this, token, launch_step = std::move(launch_step)] {
        if (token != pending_start_ || state_ != ServerState::Starting) return;
        ++pending_start_;
        launch_step();
    });
}

void ServerSupervisor::cancel_pending_start() {
    ++pending_start_;
    context_.log(pending_kind_ == PendingStart::CrashRestart ? QStringLiteral("已取消自动重启")
                                                             : QStringLiteral("已取消重启"));
    set_state(ServerState::Stopped);
}

void ServerSupervisor::stop() {
    switch (state_) {
        case ServerState::Starting:
            cancel_pending_start();
            return;
        case ServerState::Stopping:
            context_.log(QStringLiteral("服务器正在停止，请稍候"));
            return;
        case ServerState::Updating:
            if (start_after_update_) {
                start_after_update_ = false;
                context_.log(QStringLiteral("更新完成后将不再启动服务器"));
            } else {
                context_.log(QStringLiteral("服务器未在运行"));
            }
            return;
        case ServerState::Stopped:
        case ServerState::Running:
            stop_then({});
            return;
    }
}

void ServerSupervisor::restart() {
    if (refuse_while_busy(QStringLiteral("重启"))) return;
    stop_then([this] {
        context_.log(QStringLiteral("正在重启服务器..."));
        start_after(RESTART_DELAY, PendingStart::Restart, [this] { launch_from_config(); });
    });
}

// Asks the server to end, then, `STOP_WAIT` later, ends it; `next` runs once
// it has ended (or at once when nothing runs). A stop that fails drops `next`.
void ServerSupervisor::stop_then(std::function<void()> next) {
    if (!server_) {
        context_.log(QStringLiteral("服务器未在运行"));
        if (next) next();
        return;
    }
    if (const auto error = server_->terminate()) {
        context_.log(QStringLiteral("停止服务器失败：") + QString::fromStdString(*error));
        return;
    }
    stop_requested_ = true;
    stop_forced_ = false;
    after_stop_ = std::move(next);
    set_state(ServerState::Stopping);
    const std::uint64_t serial = server_serial_;
    context_.clock->call_after(STOP_WAIT, this, [this, serial] { on_stop_timeout(serial); });
}

void ServerSupervisor::on_stop_timeout(std::uint64_t serial) {
    if (serial != server_serial_ || !server_ || !stop_requested_) return;
    if (const auto error = server_->kill()) {
        context_.log(QStringLiteral("停止服务器失败：") + QString::fromStdString(*error));
        stop_requested_ = false;
        after_stop_ = {};
        set_state(ServerState::Running);
        return;
    }
    // The exit watch reports the end.
    stop_forced_ = true;
}

void ServerSupervisor::update() {
    if (state_ == ServerState::Updating) {
        context_.boxes->warning(WARNING, QStringLiteral("服务器正在更新，请等待当前更新完成。"));
        return;
    }
    if (refuse_while_busy(QStringLiteral("更新"))) return;
    if (state_ == ServerState::Running) {
        if (!context_.boxes->question(QStringLiteral("确认更新"),
                                      QStringLiteral("服务器正在运行。是否先停止服务器再更新？")))
            return;
        stop_then([this] { run_update(true); });
        return;
    }
    run_update(false);
}

void ServerSupervisor::run_update(bool start_again) {
    steamcmd_ = start_steamcmd(context_);
    if (!steamcmd_) {
        // The server was stopped for an update that cannot run: bring it back.
        if (start_again) launch_last_command();
        return;
    }
    start_after_update_ = start_again;
    set_state(ServerState::Updating);
    steamcmd_watch_ = std::make_unique<platform::ExitWatch>(steamcmd_, [this](int exit_code) {
        QMetaObject::invokeMethod(this, [this, exit_code] { on_update_exit(exit_code); }, Qt::QueuedConnection);
    });
}

void ServerSupervisor::on_update_exit(int exit_code) {
    steamcmd_watch_.reset();
    steamcmd_.reset();
    set_state(ServerState::Stopped);
    report_update(context_, exit_code);
    if (std::exchange(start_after_update_, false)) launch_last_command();
}

ServerSupervisor::CloseAnswer ServerSupervisor::ask_before_close() {
    const auto ask = [this](const QString& text) {
        return context_.boxes->question(QStringLiteral("确认关闭"), text) ? CloseAnswer::Close : CloseAnswer::Stay;
    };
    switch (state_) {
        case ServerState::Stopped:
            return CloseAnswer::Close;
        case ServerState::Running:
            return ask(QStringLiteral("服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));
        case ServerState::Starting:
            return ask(QStringLiteral("服务器即将重启。关闭 Quorvane 会取消这次重启。确定要关闭吗？"));
        case ServerState::Updating:
            return ask(QStringLiteral("服务器正在更新。关闭 Quorvane 不会中断 steamcmd，但不会在更新后启动服务器。"
                                      "确定要关闭吗？"));
        case ServerState::Stopping:
            // What was to follow the stop (a start, an update) cannot outlive the tool.
            after_stop_ = {};
            context_.log(QStringLiteral("正在等待服务器停止，停止后 Quorvane 将关闭"));
            return CloseAnswer::CloseWhenStopped;
    }
    return CloseAnswer::Close;
}
