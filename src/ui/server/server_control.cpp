/*
 * Runs the dedicated server as a child process behind the tab's start, stop and restart buttons. A
 * start builds the command from the tab's fields, stores the process in `process_handle` and
 * begins a check that a timer repeats until it finds the process ended. Stop and restart share
 * `stop_then`, which asks the process to end, waits in the background and kills it on a timeout.
 * `stop_waiting_` and its queue keep overlapping stops in order.
 */
#include "ui/server/server_control.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>

#include "core/app/app_context.h"
#include "core/app/run_in_background.h"
#include "core/server/launch_command.h"
#include "ui/server/server_tab.h"

namespace {

using namespace std::chrono_literals;
using WaitResult = platform::ChildProcess::WaitResult;

constexpr auto WATCH_INTERVAL = 2000ms;
// Past this wait `finish_stop` kills the process, so restarting a server that ignores the request
// takes about 11 s: 10 s here, then RESTART_DELAY.
constexpr auto STOP_WAIT = 10s;
constexpr auto RESTART_DELAY = 1000ms;

std::vector<std::string> utf8_list(const QStringList& texts) {
    std::vector<std::string> out;
    for (const QString& text : texts) out.push_back(text.toStdString());
    return out;
}

}  // namespace

ServerControl::ServerControl(AppContext& context, ServerTab& tab, QObject* parent)
    : QObject(parent), context_(context), tab_(tab) {
    connect(tab.start_button, &QPushButton::clicked, this, &ServerControl::start_server);
    connect(tab.stop_button, &QPushButton::clicked, this, &ServerControl::stop_server);
    connect(tab.restart_button, &QPushButton::clicked, this, &ServerControl::restart_server);
}

QStringList ServerControl::get_start_cmd() const {
    return build_start_cmd(tab_.get_config_from_ui(), QDir::toNativeSeparators(context_.paths.server_exe));
}

// An ended process stays in the slot, so a filled `process_handle` alone does not mean a running
// server.
bool ServerControl::running() { return process_handle && !process_handle->poll(); }

void ServerControl::start_server() {
    if (running()) {
        context_.boxes->warning(QStringLiteral("警告"), QStringLiteral("服务器已在运行中！"));
        return;
    }
    // Read once, so the logged command and the launched one come from the same fields.
    const ToolConfig config = tab_.get_config_from_ui();
    const QString server_exe = QDir::toNativeSeparators(context_.paths.server_exe);
    QStringList arguments = build_start_cmd(config, server_exe);
    context_.log(QStringLiteral("启动命令：") + start_cmd_for_log(config, server_exe));

    const QString program = arguments.takeFirst();
    auto started = platform::ChildProcess::start(
        program.toStdString(), utf8_list(arguments),
        QDir::toNativeSeparators(context_.paths.server_working_dir).toStdString());
    if (!started.process) {
        const QString message = QStringLiteral("启动服务器失败：") + QString::fromStdString(started.error);
        context_.log(message);
        context_.boxes->error(QStringLiteral("错误"), message);
        return;
    }
    process_handle = std::move(started.process);
    context_.log(QStringLiteral("服务器进程已启动 (PID: %1)").arg(process_handle->id()));
    check_process();
}

void ServerControl::check_process() {
    if (process_handle && process_handle->poll()) {
        context_.log(QStringLiteral("服务器进程已退出"));
        return;
    }
    QTimer::singleShot(WATCH_INTERVAL, this, &ServerControl::check_process);
}

void ServerControl::stop_server() { stop_then({}); }

void ServerControl::restart_server() {
    stop_then([this] {
        // The tab is read when the delay is over, so fields edited during the stop count. If the
        // old process still runs then, start_server warns and starts nothing.
        QTimer::singleShot(RESTART_DELAY, this, &ServerControl::start_server);
        context_.log(QStringLiteral("正在重启服务器..."));
    });
}

void ServerControl::stop_then(std::function<void()> next) {
    if (stop_waiting_) {
        stops_after_this_one_.push_back([this, next] { stop_then(next); });
        return;
    }
    // Runs the caller's step, then the queued stops in order. The loop pauses when one of them
    // begins a wait of its own; the end of that wait comes back here for the rest.
    const auto finished = [this](const std::function<void()>& then) {
        if (then) then();
        while (!stop_waiting_ && !stops_after_this_one_.empty()) {
            auto stop = std::move(stops_after_this_one_.front());
            stops_after_this_one_.pop_front();
            stop();
        }
    };
    if (!running()) {
        context_.log(QStringLiteral("服务器未在运行"));
        finished(next);
        return;
    }
    if (const auto error = process_handle->terminate()) {
        context_.log(QStringLiteral("停止服务器失败：") + QString::fromStdString(*error));
        finished(next);
        return;
    }
    // The wait runs off the UI thread so the window keeps answering; a start
    // pressed meanwhile finds the server still running.
    stop_waiting_ = true;
    // A reference of its own keeps this process object alive even if a later start replaces
    // `process_handle`.
    const std::shared_ptr<platform::ChildProcess> process = process_handle;
    run_in_background(
        this, [process] { return process->wait_for(STOP_WAIT); },
        [this, process, next, finished](const WaitResult& result) {
            finish_stop(*process, result);
            // Cleared before `finished`, whose loop would otherwise not run and would leave the
            // queued stops waiting.
            stop_waiting_ = false;
            finished(next);
        });
}

void ServerControl::finish_stop(platform::ChildProcess& process, const WaitResult& result) {
    switch (result.outcome) {
        case WaitResult::Outcome::Ended:
            context_.log(QStringLiteral("服务器已停止"));
            return;
        case WaitResult::Outcome::TimedOut:
            // Kills the process that was waited for, whatever `process_handle` holds by now.
            if (const auto error = process.kill()) {
                context_.log(QStringLiteral("停止服务器失败：") + QString::fromStdString(*error));
            } else {
                context_.log(QStringLiteral("服务器已被强制终止"));
            }
            return;
        case WaitResult::Outcome::Failed:
            context_.log(QStringLiteral("停止服务器失败：") + QString::fromStdString(result.error));
            return;
    }
}
