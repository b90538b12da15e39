/*
 * Sends DoExit over RCON and then only waits: the process's end makes the step succeed, and the
 * timer fails it after `exit_wait`.
 */
#include "core/server/steps/ask_exit_step.h"

AskExitStep::AskExitStep(Clock& clock, const Log& log, RconClient& rcon, RconTarget target,
                         std::chrono::milliseconds exit_wait)
    : Step(clock, ServerActivity::Stopping),
      log_(log),
      rcon_(rcon),
      target_(std::move(target)),
      exit_wait_(exit_wait) {}

void AskExitStep::run() {
    log_(QStringLiteral("正在关闭服务器..."));
    rcon_.set_target(target_);
    // The empty handler drops failed replies too, so only the process's end or the timer decides.
    rcon_.send(QStringLiteral("DoExit"), exit_wait_, this, [](const RconReply&) {});
    after(exit_wait_, [this] {
        fail(QStringLiteral("无法通过 RCON 关闭服务器：服务器在 %1 秒内未退出")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(exit_wait_).count()));
    });
}
