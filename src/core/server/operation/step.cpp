#include "core/server/operation/step.h"

#include "core/app/clock.h"

Step::Step(Clock& clock, ServerActivity activity) : clock_(clock), activity_(activity) {}

void Step::start() {
    if (started_) return;
    started_ = true;
    run();
}

void Step::process_ended() { fail(QStringLiteral("服务器进程已退出")); }

void Step::succeed() { end({}); }

void Step::fail(const QString& why) { end(why.isEmpty() ? QStringLiteral("未知错误") : why); }

void Step::end(const QString& failure) {
    if (!running()) return;
    ended_ = true;
    emit ended(failure);
}

void Step::after(std::chrono::milliseconds delay, std::function<void()> action) {
    clock_.call_after(delay, this, [this, action = std::move(action)] {
        if (running()) action();
    });
}

StepGroup::StepGroup(Clock& clock) : Step(clock, ServerActivity::None) {}

StepGroup& StepGroup::then(std::unique_ptr<Step> step) {
    steps_.push_back(std::move(step));
    return *this;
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

void StepGroup::run() { run_next(); }

void StepGroup::run_next() {
    if (next_ == steps_.size()) {
        current_ = nullptr;
        succeed();
        return;
    }
    current_ = steps_[next_++].get();
    connect(current_, &Step::ended, this, &StepGroup::on_step_ended);
    connect(current_, &Step::activity_changed, this, &Step::activity_changed);
    emit activity_changed(activity());
    current_->start();
}

void StepGroup::on_step_ended(const QString& failure) {
    if (!running() || sender() != current_) return;
    if (failure.isEmpty()) {
        run_next();
        return;
    }
    if (in_fallback_ || !fallback_) {
        current_ = nullptr;
        fail(failure);
        return;
    }
    // The steps not yet run give way to the fallback's.
    in_fallback_ = true;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(next_), steps_.end());
    for (auto& step : fallback_(failure)) steps_.push_back(std::move(step));
    run_next();
}

void StepGroup::process_ended() {
    if (!running()) return;
    if (done_when_process_ends_) {
        current_ = nullptr;
        succeed();
        return;
    }
    if (current_) current_->process_ended();
}
