/*
 * Small steps that operations are put together from: call a function, wait, wait for the server's
 * exit, or stand in for a step made later. An empty string means success throughout, as the answer
 * of an action and as the `failure` of a child's end.
 */
#include "core/server/steps/simple_steps.h"

CallStep::CallStep(Clock& clock, std::function<QString()> action, ServerActivity activity)
    : Step(clock, activity), action_(std::move(action)) {}

void CallStep::run() {
    const QString failure = action_();
    if (failure.isEmpty())
        succeed();
    else
        fail(failure);
}

std::unique_ptr<Step> log_step(Clock& clock, const Log& log, const QString& line) {
    // `log` is held by reference and must outlive the step; `line` is copied. The empty answer
    // makes the step succeed.
    return std::make_unique<CallStep>(clock, [&log, line] {
        log(line);
        return QString();
    });
}

WaitStep::WaitStep(Clock& clock, std::chrono::milliseconds delay, ServerActivity activity)
    : Step(clock, activity), delay_(delay) {}

void WaitStep::run() {
    after(delay_, [this] { succeed(); });
}

WaitForExitStep::WaitForExitStep(Clock& clock, std::chrono::milliseconds exit_wait)
    : Step(clock, ServerActivity::Stopping), exit_wait_(exit_wait) {}

void WaitForExitStep::run() {
    after(exit_wait_, [this] {
        // The cast drops fractions: a wait of 1500 ms is told as 1 second.
        fail(QStringLiteral("服务器在 %1 秒内未退出，仍在运行")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(exit_wait_).count()));
    });
}

DeferredStep::DeferredStep(Clock& clock, std::function<std::unique_ptr<Step>()> make)
    : Step(clock, ServerActivity::None), make_(std::move(make)) {}

ServerActivity DeferredStep::activity() const { return child_ ? child_->activity() : ServerActivity::None; }

ServerActivity DeferredStep::busy_with() const { return child_ ? child_->busy_with() : ServerActivity::None; }

// True only while the child runs, so neither a child not yet made nor one that has ended counts as
// ending the server.
bool DeferredStep::ends_server() const { return child_ && child_->running() && child_->ends_server(); }

void DeferredStep::process_ended() {
    // The child decides what the end means, and its own `ended` then ends this step; without a
    // child nothing happens.
    if (child_) child_->process_ended();
}

void DeferredStep::abandon() {
    if (child_) child_->abandon();
    Step::abandon();
}

void DeferredStep::run() {
    child_ = make_();
    if (!child_) {
        succeed();
        return;
    }
    // Connected before start(), because a child such as CallStep can end as soon as it runs, and
    // its end would be missed.
    connect(child_.get(), &Step::activity_changed, this, &Step::activity_changed);
    connect(child_.get(), &Step::notice, this, &Step::notice);
    // Hands on the child's outcome, keeping the mark that a failure was told already, so that it
    // is not told twice.
    connect(child_.get(), &Step::ended, this, [this](const QString& failure) {
        if (failure.isEmpty())
            succeed();
        else if (child_->failure_told())
            fail_told(failure);
        else
            fail(failure);
    });
    child_->start();
}
