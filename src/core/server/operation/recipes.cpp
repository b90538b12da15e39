/*
 * Builds the steps that stop a server: a save and an exit request over RCON, replaced by an end
 * from outside when either fails or when no password is set.
 */
#include "core/server/operation/recipes.h"

#include "core/server/steps/ask_exit_step.h"
#include "core/server/steps/end_from_outside_step.h"

std::unique_ptr<StepGroup> stop_recipe(Clock& clock, const Log& log, RconClient& rcon, const StopPlan& plan) {
    auto stop = std::make_unique<StepGroup>(clock);
    stop->done_when_process_ends();
    // The plan is copied because the group keeps this function and may call it after the caller's
    // plan is gone; the clock and log must outlive the group.
    const auto from_outside = [&clock, &log, plan](const QString& why) {
        std::vector<std::unique_ptr<Step>> steps;
        steps.push_back(
            std::make_unique<EndFromOutsideStep>(clock, log, plan.process, why, plan.outside_wait, plan.on_kill));
        return steps;
    };
    if (plan.save.rcon.password.isEmpty()) {
        for (auto& step : from_outside(QStringLiteral("无法通过 RCON 保存世界：未设置管理员密码"))) stop->then(std::move(step));
        return stop;
    }
    stop->then(std::make_unique<SaveWorldStep>(clock, log, rcon, plan.save, plan.save_wait))
        .then(std::make_unique<AskExitStep>(clock, log, rcon, plan.save.rcon, plan.exit_wait))
        .on_failure(from_outside);
    return stop;
}
