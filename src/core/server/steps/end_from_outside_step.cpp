/*
 * Climbs from a console close over terminate to kill, leaving `wait` between one request and the
 * next. With a wait of 10 s and a close that was sent, terminate comes at 10 s and kill at 20 s.
 * An end of the process at any stage makes the step succeed through process_ended().
 */
#include "core/server/steps/end_from_outside_step.h"

#include "platform/child_process.h"

EndFromOutsideStep::EndFromOutsideStep(Clock& clock, const Log& log, std::shared_ptr<platform::ChildProcess> process,
                                       QString reason, std::chrono::milliseconds wait,
                                       std::function<void()> on_kill)
    : Step(clock, ServerActivity::Stopping),
      log_(log),
      process_(std::move(process)),
      reason_(std::move(reason)),
      wait_(wait),
      on_kill_(std::move(on_kill)) {}

void EndFromOutsideStep::run() {
    log_(reason_);
    const auto closed = process_->close_console();
    using Outcome = platform::ChildProcess::ConsoleClose::Outcome;
    // Only a request that was sent earns the wait. Any other outcome goes on to terminate at once,
    // and of those only Failed is logged.
    if (closed.outcome == Outcome::Sent) {
        log_(QStringLiteral("已请求服务器控制台关闭"));
        after(wait_, [this] { terminate(); });
        return;
    }
    if (closed.outcome == Outcome::Failed)
        log_(QStringLiteral("无法请求服务器控制台关闭：") + QString::fromStdString(closed.error));
    terminate();
}

// Asks the process to end (SIGTERM; on Windows it ends at once), and `wait_`
// later ends it.
void EndFromOutsideStep::terminate() {
    if (const auto error = process_->terminate()) {
        fail(QStringLiteral("停止服务器失败：") + QString::fromStdString(*error));
        return;
    }
    after(wait_, [this] { kill(); });
}

void EndFromOutsideStep::kill() {
    // A kill that was accepted does not end the step by itself.
    if (const auto error = process_->kill()) {
        fail(QStringLiteral("停止服务器失败：") + QString::fromStdString(*error));
        return;
    }
    // The process's end, noticed by whoever watches it, ends the step.
    if (on_kill_) on_kill_();
}
