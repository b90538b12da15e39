#include "core/server/server_supervisor.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include "core/app/app_context.h"
#include "core/app/clock.h"
#include "core/app/run_in_background.h"
#include "core/config/config_store.h"
#include "core/server/launch_command.h"
#include "core/server/operation/recipes.h"
#include "core/server/server_update.h"
#include "core/server/start_program.h"
#include "platform/child_process.h"
#include "platform/process_search.h"

namespace {

const QString WARNING = QStringLiteral("警告");

// "DoExit", also behind the game's cheat prefixes, in any letter case.
bool is_exit_command(const QString& command) {
    QStringList words = command.simplified().split(u' ', Qt::SkipEmptyParts);
    while (!words.isEmpty() && (words.front().compare(QStringLiteral("admincheat"), Qt::CaseInsensitive) == 0 ||
                                words.front().compare(QStringLiteral("cheat"), Qt::CaseInsensitive) == 0))
        words.removeFirst();
    return words.size() == 1 && words.front().compare(QStringLiteral("DoExit"), Qt::CaseInsensitive) == 0;
}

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
        case ServerState::Saving: return QStringLiteral("正在保存");
        case ServerState::Stopping: return QStringLiteral("正在停止");
        case ServerState::Updating: return QStringLiteral("正在更新");
        case ServerState::BackingUp: return QStringLiteral("正在备份");
        case ServerState::Restoring: return QStringLiteral("正在恢复");
    }
    return {};
}

ServerSupervisor::ServerSupervisor(AppContext& context, ConfigStore& config, QObject* parent)
    : QObject(parent), context_(context), config_(config), rcon_(*context.clock) {}

ServerSupervisor::~ServerSupervisor() {
    // The watch threads post to this object; they end before it does. The
    // processes themselves run on.
    server_watch_.reset();
    steamcmd_watch_.reset();
    if (update_check_cancel_) update_check_cancel_->store(true);
    archive_cancel_->store(true);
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
        // Whoever started it, the fields are the best guess at its console and world.
        server_rcon_ = rcon_target_of(config_.current());
        server_map_ = config_.value(QStringLiteral("map"));
        watch_server();
        context_.log(QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(pid));
        set_state(ServerState::Running);
        return true;
    }
    return false;
}

bool ServerSupervisor::adopt_running_update() {
    if (steamcmd_ || state_ != ServerState::Stopped) return false;
    for (const std::int64_t pid :
         platform::find_processes(QDir::toNativeSeparators(context_.paths.steamcmd_exe).toStdString())) {
        auto opened = platform::ChildProcess::open(pid);
        if (!opened.process) continue;  // it ended meanwhile
        steamcmd_ = std::move(opened.process);
        start_after_update_ = false;
        update_attended_ = Attended::No;
        context_.log(QStringLiteral("检测到正在运行的 steamcmd (PID: %1)，等待它完成").arg(pid));
        set_state(ServerState::Updating);
        watch_steamcmd();
        return true;
    }
    return false;
}

// One operation at a time: `action` ("启动", "更新", ...) is refused while
// another one is under way.
bool ServerSupervisor::refuse_while_busy(const QString& action) {
    QString text;
    // A backup outlives a crash of the server it saved: the state may say
    // 已停止 or 正在启动 while its zip is still being written.
    if (backup_active_) {
        context_.boxes->warning(WARNING, QStringLiteral("正在备份，请等待备份完成后再%1。").arg(action));
        return true;
    }
    switch (state_) {
        case ServerState::Starting:
            text = QStringLiteral("服务器正在启动，请稍候再%1。").arg(action);
            break;
        case ServerState::Saving:
        case ServerState::Stopping:
            text = backup_active_ ? QStringLiteral("正在备份，请等待备份完成后再%1。").arg(action)
                                  : QStringLiteral("服务器正在停止，请等待停止完成后再%1。").arg(action);
            break;
        case ServerState::Updating:
            text = QStringLiteral("服务器正在更新，请等待更新完成后再%1。").arg(action);
            break;
        case ServerState::BackingUp:
            text = QStringLiteral("正在备份，请等待备份完成后再%1。").arg(action);
            break;
        case ServerState::Restoring:
            text = QStringLiteral("正在恢复备份，请等待恢复完成后再%1。").arg(action);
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
    // Looked at again after the question: while its box was open, a crash
    // restart or a scheduled one may have begun.
    const auto refused = [&] {
        if (state_ == ServerState::Running) {
            already_running();
            return true;
        }
        return refuse_while_busy(QStringLiteral("启动"));
    };
    if (refused() || refuse_launch_options() || !confirm_unsealed_passwords() || refused()) return;
    if (!launch_from_config()) already_running();
}

// A password that could not be unsealed loads empty; starting with it empty
// would run the server without the password the operator once set.
bool ServerSupervisor::confirm_unsealed_passwords() {
    for (const QString& label : config_.unsealed_passwords_left_empty()) {
        if (!context_.boxes->question(QStringLiteral("确认启动"),
                                      label + QStringLiteral("无法解密，将以空密码启动服务器。是否继续？")))
            return false;
    }
    return true;
}

bool ServerSupervisor::refuse_launch_options() {
    const auto problem = launch_options_problem(config_.current());
    if (!problem) return false;
    context_.boxes->error(QStringLiteral("错误"), QStringLiteral("无法启动服务器：") + *problem);
    return true;
}

RconTarget ServerSupervisor::rcon_target_of(const ToolConfig& config) {
    const auto value = [&](const QString& key) { return config.value(key, DEFAULT_CONFIG.value(key)); };
    RconTarget rcon;
    rcon.port = static_cast<quint16>(value(QStringLiteral("rcon_port")).toUInt());
    rcon.password = value(QStringLiteral("admin_password"));
    return rcon;
}

ServerSupervisor::Launch ServerSupervisor::launch_from(const ToolConfig& config) const {
    const QString server_exe = QDir::toNativeSeparators(context_.paths.server_exe);
    return {build_start_cmd(config, server_exe), start_cmd_for_log(config, server_exe), rcon_target_of(config),
            config.value(QStringLiteral("map"), DEFAULT_CONFIG.value(QStringLiteral("map")))};
}

bool ServerSupervisor::launch_from_config() {
    // Checked before the stop of a restart already; the fields may have
    // changed during the stop.
    if (refuse_launch_options()) {
        set_state(ServerState::Stopped);
        return true;
    }
    return launch(launch_from(config_.current()));
}

void ServerSupervisor::launch_last_command() {
    if (!last_launch_) {
        launch_from_config();
        return;
    }
    launch(*last_launch_);
}

bool ServerSupervisor::launch(const Launch& launch) {
    // Never a second server on the same folder, whoever started the first.
    if (adopt_running_server()) return false;
    set_state(ServerState::Starting);
    if (launch.rcon.password.isEmpty())
        context_.log(QStringLiteral("未设置管理员密码：无法通过 RCON 保存世界，停止服务器时未保存的进度会丢失"));
    context_.log(QStringLiteral("启动命令：") + launch.logged_command);
    auto started = start_program(launch.command, context_.paths.server_working_dir);
    if (!started.process) {
        const QString message = QStringLiteral("启动服务器失败：") + QString::fromStdString(started.error);
        context_.log(message);
        set_state(ServerState::Stopped);
        context_.boxes->error(QStringLiteral("错误"), message);
        return true;
    }
    last_launch_ = launch;
    server_rcon_ = launch.rcon;
    server_map_ = launch.map;
    server_ = std::move(started.process);
    watch_server();
    context_.log(QStringLiteral("服务器进程已启动 (PID: %1)").arg(server_->id()));
    set_state(ServerState::Running);
    return true;
}

void ServerSupervisor::watch_steamcmd() {
    steamcmd_watch_ = std::make_unique<platform::ExitWatch>(steamcmd_, [this](int exit_code) {
        QMetaObject::invokeMethod(this, [this, exit_code] { on_update_exit(exit_code); }, Qt::QueuedConnection);
    });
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
    if (stop_) stop_->process_ended();
    release_stop();
    if (backup_save_) backup_save_->process_ended();
    const QString code = exit_code_text(exit_code);
    context_.log(QStringLiteral("服务器进程已退出 (退出代码: %1)").arg(code));
    emit server_exited();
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
    // A crash restart that waits is called off even while a backup runs.
    if (state_ == ServerState::Starting) {
        cancel_pending_start();
        return;
    }
    if (backup_active_ || state_ == ServerState::Restoring) {
        refuse_while_busy(QStringLiteral("停止"));
        return;
    }
    switch (state_) {
        case ServerState::Starting:
            cancel_pending_start();
            return;
        case ServerState::Saving:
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
        case ServerState::BackingUp:
        case ServerState::Restoring:
            return;  // refused above
    }
}

void ServerSupervisor::restart() {
    if (refuse_while_busy(QStringLiteral("重启"))) return;
    // A restart that could not start again must not stop the server.
    if (refuse_launch_options() || !confirm_unsealed_passwords()) return;
    if (refuse_while_busy(QStringLiteral("重启"))) return;
    stop_then([this] {
        follow_up_.clear();
        context_.log(QStringLiteral("正在重启服务器..."));
        start_after(RESTART_DELAY, PendingStart::Restart, [this] { launch_from_config(); });
    }, QStringLiteral("重启"));
}

// Ends the server, saving first where it can; `next` runs once it has ended
// (or at once when nothing runs). A stop that fails drops `next`.
void ServerSupervisor::stop_then(std::function<void()> next, const QString& follow_up) {
    if (!server_) {
        context_.log(QStringLiteral("服务器未在运行"));
        follow_up_ = next ? follow_up : QString();
        if (next) next();
        return;
    }
    stop_requested_ = true;
    stop_forced_ = false;
    after_stop_ = std::move(next);
    follow_up_ = after_stop_ ? follow_up : QString();
    StopPlan plan;
    plan.process = server_;
    plan.save = save_target();
    plan.save_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.save_wait());
    plan.exit_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.exit_wait());
    plan.outside_wait = STOP_WAIT;
    plan.on_kill = [this] { stop_forced_ = true; };
    stop_ = stop_recipe(*context_.clock, context_.log, rcon_, plan);
    connect(stop_.get(), &Step::activity_changed, this, &ServerSupervisor::show_activity);
    connect(stop_.get(), &Step::ended, this, &ServerSupervisor::on_stop_ended);
    stop_->start();
}

// The stop's steps tell what the tool is doing; the process's own state
// comes back when they end.
void ServerSupervisor::show_activity(ServerActivity activity) {
    switch (activity) {
        case ServerActivity::Saving: set_state(ServerState::Saving); return;
        case ServerActivity::Stopping: set_state(ServerState::Stopping); return;
        case ServerActivity::Starting: set_state(ServerState::Starting); return;
        case ServerActivity::Updating: set_state(ServerState::Updating); return;
        case ServerActivity::BackingUp: set_state(ServerState::BackingUp); return;
        case ServerActivity::Restoring: set_state(ServerState::Restoring); return;
        case ServerActivity::None: return;
    }
}

// The stop's steps end well only by the process's end, which on_server_exit
// reports; a failure means the system would not end the server.
void ServerSupervisor::on_stop_ended(const QString& failure) {
    if (failure.isEmpty()) return;
    release_stop();
    context_.log(failure);
    stop_requested_ = false;
    after_stop_ = {};
    follow_up_.clear();
    set_state(ServerState::Running);
}

// Ends the stop's steps with their timers and commands' callbacks. They may
// be on the stack (the stop ended from inside), so they go once it unwinds.
void ServerSupervisor::release_stop() {
    if (stop_) stop_.release()->deleteLater();
}

SaveWorldStep::Target ServerSupervisor::save_target() const {
    return {server_rcon_, context_.paths.server_log_file,
            QDir(context_.paths.saved_arks_dir).filePath(server_map_ + u'/' + server_map_ + QStringLiteral(".ark"))};
}

void ServerSupervisor::run_console_command(const QString& command) {
    const QString password = server_rcon_.password;
    // The console never shows the admin password, even typed into a command.
    const auto masked = [password](QString text) {
        if (!password.isEmpty()) text.replace(password, PASSWORD_MASK);
        return text;
    };
    if (!server_) {
        context_.log(QStringLiteral("服务器未在运行"));
        return;
    }
    context_.log(QStringLiteral("> ") + masked(command));
    if (is_exit_command(command)) expect_exit_from_console();
    send_rcon(command, CONSOLE_ANSWER_WAIT, this, [this, masked](const RconReply& reply) {
        if (!reply.ok()) {
            context_.log(QStringLiteral("RCON 错误：") + reply.error);
            return;
        }
        const QStringList lines = reply.text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
        for (const QString& line : lines)
            if (!line.trimmed().isEmpty()) context_.log(masked(line));
    });
}

// The operator ends the server by hand: its exit is no crash. Should it not
// exit, it runs on as before; it is not ended from outside without a save.
void ServerSupervisor::expect_exit_from_console() {
    if (stop_requested_ || server_rcon_.password.isEmpty()) return;
    stop_requested_ = true;
    stop_forced_ = false;
    const std::uint64_t wait = ++console_exit_wait_;
    if (state_ == ServerState::Running) set_state(ServerState::Stopping);
    const auto exit_wait = std::chrono::duration_cast<std::chrono::milliseconds>(config_.exit_wait());
    context_.clock->call_after(exit_wait, this, [this, wait, exit_wait] {
        if (wait != console_exit_wait_ || !stop_requested_ || stop_ || !server_) return;
        stop_requested_ = false;
        context_.log(QStringLiteral("服务器在 %1 秒内未退出，仍在运行")
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(exit_wait).count()));
        if (state_ == ServerState::Stopping) set_state(ServerState::Running);
    });
}

void ServerSupervisor::broadcast(const QString& text) {
    QString line = text;
    line.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    run_console_command(QStringLiteral("ServerChat ") + line.trimmed());
}

void ServerSupervisor::send_rcon(const QString& command, std::chrono::milliseconds answer_wait, QObject* context,
                                 std::function<void(const RconReply&)> done) {
    if (!server_) {
        done(RconReply{{}, QStringLiteral("服务器未在运行")});
        return;
    }
    if (server_rcon_.password.isEmpty()) {
        done(RconReply{{}, QStringLiteral("未设置管理员密码，RCON 未开启")});
        return;
    }
    rcon_.set_target(server_rcon_);
    rcon_.send(command, answer_wait, context, std::move(done));
}

void ServerSupervisor::update() {
    // Looked at again after the question: whatever began while its box was open goes first.
    const auto refused = [this] {
        if (state_ == ServerState::Updating) {
            context_.boxes->warning(WARNING, QStringLiteral("服务器正在更新，请等待当前更新完成。"));
            return true;
        }
        if (refuse_while_busy(QStringLiteral("更新"))) return true;
        if (update_check_running_) {
            context_.boxes->warning(WARNING, QStringLiteral("正在检查更新，请等待检查完成后再更新。"));
            return true;
        }
        return false;
    };
    if (refused()) return;
    const bool backup_first = config_.flag(QStringLiteral("backup_before_update"));
    if (state_ == ServerState::Running) {
        if (!context_.boxes->question(QStringLiteral("确认更新"),
                                      QStringLiteral("服务器正在运行。是否先停止服务器再更新？")))
            return;
        if (refused()) return;
        stop_then([this, backup_first] {
            backup_if_wanted(backup_first, BackupKind::Update, [this](bool written) {
                if (written) {
                    run_update(true, Attended::Yes);
                    return;
                }
                cancel_update_for_backup();
                launch_last_command();
                report_cancelled_update();
            });
        }, QStringLiteral("更新"));
        return;
    }
    backup_if_wanted(backup_first, BackupKind::Update, [this](bool written) {
        if (written) {
            run_update(false, Attended::Yes);
            return;
        }
        cancel_update_for_backup();
        report_cancelled_update();
    });
}

// Without a backup of the saves, no update.
void ServerSupervisor::cancel_update_for_backup() {
    context_.log(QStringLiteral("更新前备份失败，已取消更新"));
    follow_up_.clear();
    emit update_finished(false);
}

// The operator pressed "下载/更新" and waits for it: the box says why nothing came.
void ServerSupervisor::report_cancelled_update() {
    context_.boxes->error(QStringLiteral("错误"),
                          QStringLiteral("更新前备份失败，已取消更新。\n原因见日志中的“备份失败”一行。"));
}

void ServerSupervisor::restart_for_maintenance(bool with_update) {
    if (state_ != ServerState::Running) return;
    if (refuse_launch_options()) return;
    // Nobody is there to answer the question a start would ask: the server
    // runs on rather than restarting without its password.
    if (const QStringList unsealed = config_.unsealed_passwords_left_empty(); !unsealed.isEmpty()) {
        context_.log(QStringLiteral("%1无法解密，已跳过计划重启；请重新输入并保存配置").arg(unsealed.front()));
        return;
    }
    const bool backup_first = config_.flag(QStringLiteral("backup_before_restart")) ||
                              (with_update && config_.flag(QStringLiteral("backup_before_update")));
    stop_then([this, with_update, backup_first] {
        backup_if_wanted(backup_first, with_update ? BackupKind::Update : BackupKind::Schedule,
                         [this, with_update](bool written) {
            if (with_update && written) {
                context_.log(QStringLiteral("正在更新服务器，更新后将重新启动..."));
                run_update(true, Attended::No);
                return;
            }
            // Without a backup of the saves, no update: the old build starts again.
            if (with_update) cancel_update_for_backup();
            follow_up_.clear();
            context_.log(QStringLiteral("正在重启服务器..."));
            start_after(RESTART_DELAY, PendingStart::Restart, [this] { launch_from_config(); });
        });
    }, with_update ? QStringLiteral("更新") : QStringLiteral("重启"));
}

void ServerSupervisor::update_unattended() {
    if (state_ != ServerState::Stopped) return;
    backup_if_wanted(config_.flag(QStringLiteral("backup_before_update")), BackupKind::Update, [this](bool written) {
        if (written)
            run_update(false, Attended::No);
        else
            cancel_update_for_backup();
    });
}

void ServerSupervisor::run_update(bool start_again, Attended attended) {
    if (update_check_running_) {
        // steamcmd is busy with the check; the server, if stopped for this,
        // shows as updating meanwhile, and a stop pressed now still means
        // that it stays stopped after the update.
        set_state(ServerState::Updating);
        start_after_update_ = start_again;
        update_attended_ = attended;
        after_update_check_ = [this] { run_update(start_after_update_, update_attended_); };
        return;
    }
    steamcmd_ = start_steamcmd(context_, attended == Attended::Yes);
    if (!steamcmd_) {
        set_state(ServerState::Stopped);
        emit update_finished(false);
        follow_up_.clear();
        // The server was stopped for an update that cannot run: bring it back.
        if (start_again) launch_last_command();
        return;
    }
    start_after_update_ = start_again;
    update_attended_ = attended;
    set_state(ServerState::Updating);
    watch_steamcmd();
}

void ServerSupervisor::on_update_exit(int exit_code) {
    steamcmd_watch_.reset();
    steamcmd_.reset();
    set_state(ServerState::Stopped);
    bool updated = false;
    // A steamcmd found running at start-up tells its parent, not us, how it ended.
    if (exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE)
        context_.log(QStringLiteral("steamcmd 已结束（由之前的 Quorvane 启动，无法得知结果）"));
    else
        updated = report_update(context_, exit_code, update_attended_ == Attended::Yes);
    emit update_finished(updated);
    follow_up_.clear();
    if (std::exchange(start_after_update_, false)) launch_last_command();
}

void ServerSupervisor::check_for_update(QObject* context, std::function<void(const UpdateCheckResult&)> done) {
    const auto refuse = [&](const QString& reason) {
        UpdateCheckResult refused;
        refused.error = reason;
        done(refused);
    };
    if (update_check_running_) return refuse(QStringLiteral("正在检查更新"));
    if (state_ == ServerState::Updating) return refuse(QStringLiteral("服务器正在更新"));
    update_check_running_ = true;
    emit update_check_running_changed(true);
    context_.log(QStringLiteral("正在检查更新..."));
    update_check_cancel_ = std::make_shared<std::atomic<bool>>(false);
    run_in_background(
        this,
        [paths = context_.paths, cancel = update_check_cancel_] {
            return ::check_for_update(paths, UPDATE_CHECK_TIME_LIMIT, cancel.get());
        },
        [this, context = QPointer<QObject>(context), done = std::move(done)](const UpdateCheckResult& result) {
            update_check_running_ = false;
            update_check_cancel_.reset();
            emit update_check_running_changed(false);
            if (context) done(result);
            if (auto next = std::exchange(after_update_check_, {})) next();
        });
}

ServerSupervisor::CloseAnswer ServerSupervisor::ask_before_close() {
    const auto ask = [this](const QString& text) {
        return context_.boxes->question(QStringLiteral("确认关闭"), text) ? CloseAnswer::Close : CloseAnswer::Stay;
    };
    if (state_ == ServerState::Restoring) {
        // Cut short, a restore leaves the old saves; but it is nearly always
        // nearer its end than the operator thinks: let it finish.
        context_.boxes->warning(WARNING, QStringLiteral("正在恢复备份，请等待恢复完成后再关闭。"));
        return CloseAnswer::Stay;
    }
    if (backup_active_ && !follow_up_.isEmpty())
        return ask(QStringLiteral("正在备份存档，之后将%1服务器。关闭 Quorvane 会中断这次备份（不会留下不完整的备份文件）"
                                  "并取消这次%1，服务器将保持停止。确定要关闭吗？")
                       .arg(follow_up_));
    if (backup_active_)
        return ask(QStringLiteral("正在备份存档。关闭 Quorvane 会中断这次备份（不会留下不完整的备份文件）。确定要关闭吗？"));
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
        case ServerState::Saving:
        case ServerState::Stopping:
            // What was to follow the stop (a start, an update) cannot outlive the tool.
            if (!follow_up_.isEmpty() &&
                ask(QStringLiteral("服务器正在停止，之后将%1服务器。关闭 Quorvane 会取消这次%1，服务器停止后将保持停止。"
                                   "确定要关闭吗？")
                        .arg(follow_up_)) == CloseAnswer::Stay)
                return CloseAnswer::Stay;
            after_stop_ = {};
            follow_up_.clear();
            context_.log(QStringLiteral("正在等待服务器停止，停止后 Quorvane 将关闭"));
            return CloseAnswer::CloseWhenStopped;
        case ServerState::BackingUp:
        case ServerState::Restoring:
            break;  // answered above
    }
    return CloseAnswer::Close;
}
