/*
 * Runs steps in sequence and turns their endings into the group's own. run_next() starts a step,
 * and on_step_ended() picks what comes after it: the next step, a fallback's steps or the end of
 * the group. next_ is the index just past the running step; steps already run stay in the list, so
 * current_ remains valid while the tail is cut or extended.
 */
#include "core/server/operation/step.h"

#include <utility>

Step::Step(Clock& clock, ServerActivity activity) : Task(clock), activity_(activity) {}

void Step::process_ended() { fail(QStringLiteral("服务器进程已退出")); }

// The flag is set before fail() so that whoever hears of the end can already read it; a call after
// the end changes nothing.
void Step::fail_told(const QString& why) {
    if (!running()) return;
    failure_told_ = true;
    fail(why);
}

StepGroup::StepGroup(Clock& clock) : Step(clock) {}

StepGroup& StepGroup::then(std::unique_ptr<Step> step, Fallback instead) {
    steps_.push_back({std::move(step), std::move(instead)});
    return *this;
}

void StepGroup::drop_remaining() {
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(next_), steps_.end());
}

StepGroup& StepGroup::follow_up_from_here() {
    follow_up_at_ = steps_.size();
    return *this;
}

// With steps stop, update, start and the mark at 2, a call during the stop (next_ is 1) erases
// just the start. Once the start itself runs (next_ is 3), the mark lies behind it and no tail is
// left to cut.
void StepGroup::drop_follow_up() {
    if (in_fallback_ || !follow_up_at_ || *follow_up_at_ < next_) {
        drop_remaining();
        return;
    }
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(*follow_up_at_), steps_.end());
}

StepGroup& StepGroup::on_failure(Fallback fallback) {
    fallback_ = std::move(fallback);
    return *this;
}

StepGroup& StepGroup::done_when_process_ends() {
    done_when_process_ends_ = true;
    return *this;
}

ServerActivity StepGroup::activity() const { return current_ ? current_->activity() : ServerActivity::None; }

ServerActivity StepGroup::busy_with() const { return current_ ? current_->busy_with() : ServerActivity::None; }

bool StepGroup::ends_server() const { return done_when_process_ends_ || (current_ && current_->ends_server()); }

bool StepGroup::waits_for_readiness() const { return current_ && current_->waits_for_readiness(); }

QString StepGroup::cancel_line() const { return current_ ? current_->cancel_line() : QString(); }

void StepGroup::run() { run_next(); }

void StepGroup::run_next() {
    if (next_ == steps_.size()) {
        current_ = nullptr;
        succeed();
        return;
    }
    current_ = steps_[next_++].step.get();
    connect(current_, &Step::ended, this, &StepGroup::on_step_ended);
    connect(current_, &Step::activity_changed, this, &Step::activity_changed);
    connect(current_, &Step::notice, this, &Step::notice);
    connect(current_, &Step::progress, this, &Step::progress);
    // Told once the step has begun: only then does it know what it does
    // first (a backup saves first only while a server runs).
    Step* step = current_;
    // start() may end the step at once and make another one current before it returns; the check
    // below then keeps an outdated activity from being told.
    step->start();
    if (current_ == step && step->running()) emit activity_changed(activity());
}

void StepGroup::on_step_ended(const QString& failure) {
    if (!running() || sender() != current_) return;
    if (failure.isEmpty()) {
        run_next();
        return;
    }
    // A step's own fallback wins over the group's. Inside a fallback neither applies, so a failure
    // there ends the group instead of starting the same steps again.
    const Fallback instead = in_fallback_ ? Fallback{} : steps_[next_ - 1].instead ? steps_[next_ - 1].instead : fallback_;
    if (!instead) {
        const bool told = std::exchange(current_, nullptr)->failure_told();
        if (told)
            fail_told(failure);
        else
            fail(failure);
        return;
    }
    // The steps not yet run give way to the fallback's.
    in_fallback_ = true;
    drop_remaining();
    for (auto& step : instead(failure)) steps_.push_back({std::move(step), {}});
    run_next();
}

void StepGroup::abandon() {
    // current_ is cleared first, so a signal sent during abandon() no longer matches in
    // on_step_ended().
    if (current_) std::exchange(current_, nullptr)->abandon();
    Step::abandon();
}

void StepGroup::process_ended() {
    if (!running()) return;
    if (done_when_process_ends_) {
        if (current_) std::exchange(current_, nullptr)->abandon();
        succeed();
        return;
    }
    if (current_) current_->process_ended();
}
