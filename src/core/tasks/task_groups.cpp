/*
 * Builds larger tasks from smaller ones: a group connects to a child's ended signal, starts it,
 * and turns what it hears into its own succeed() or fail(). A child may end inside start(), so the
 * handlers can run before that call returns, and state must be up to date before a child starts.
 * Abandoning a group also abandons the children still running, and no ended signal comes from the
 * group.
 */
#include "core/tasks/task_groups.h"

#include <algorithm>
#include <utility>

Sequence::Sequence(Clock& clock, OnFailure on_failure) : Task(clock), on_failure_(on_failure) {}

Sequence& Sequence::then(std::unique_ptr<Task> task) {
    tasks_.push_back(std::move(task));
    return *this;
}

void Sequence::drop_remaining() {
    // next_ already points past the running task: with the first of three running it is 1, so the
    // second and third go. run_next() then finds nothing left and succeeds.
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(next_), tasks_.end());
}

void Sequence::run() { run_next(); }

void Sequence::run_next() {
    if (next_ == tasks_.size()) {
        current_ = nullptr;
        succeed();
        return;
    }
    // next_ moves on before start(), because a task that ends at once comes back into run_next()
    // from within it.
    current_ = tasks_[next_++].get();
    connect(current_, &Task::ended, this, &Sequence::on_ended);
    current_->start();
}

void Sequence::on_ended(const QString& failure) {
    if (!running() || sender() != current_) return;
    if (!failure.isEmpty() && on_failure_ == OnFailure::Stop) {
        current_ = nullptr;
        fail(failure);
        return;
    }
    run_next();
}

void Sequence::abandon() {
    if (current_) std::exchange(current_, nullptr)->abandon();
    Task::abandon();
}

Parallel::Parallel(Clock& clock) : Task(clock) {}

Parallel& Parallel::with(std::unique_ptr<Task> task) {
    tasks_.push_back(std::move(task));
    return *this;
}

void Parallel::run() {
    // One slot for each task, by its place in the group. If the third fails before the first does,
    // the first one's reason is still the one reported.
    failures_.assign(tasks_.size(), QString());
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        connect(tasks_[i].get(), &Task::ended, this, [this, i](const QString& failure) {
            failures_[i] = failure;
            look();
        });
    }
    // Each may end as it starts; the group looks once all have begun.
    for (const auto& task : tasks_) {
        // A slot reached through a task's ending may abandon the group during this loop; the
        // remaining tasks then never start.
        if (!running()) return;
        task->start();
    }
    // Needed for an empty group, which has no signal to wait for and succeeds here. If the last
    // ending has already closed the group, this does nothing.
    look();
}

void Parallel::look() {
    if (!running()) return;
    if (!std::all_of(tasks_.begin(), tasks_.end(), [](const auto& task) { return task->has_ended(); }))
        return;
    const auto failed =
        std::find_if(failures_.begin(), failures_.end(), [](const QString& f) { return !f.isEmpty(); });
    if (failed == failures_.end())
        succeed();
    else
        fail(*failed);
}

void Parallel::abandon() {
    // The group ends first, so look() can no longer report an outcome while the children are being
    // abandoned.
    Task::abandon();
    for (const auto& task : tasks_)
        if (task->running()) task->abandon();
}

WithTimeout::WithTimeout(Clock& clock, std::unique_ptr<Task> task, std::chrono::milliseconds limit,
                         QString why)
    : Task(clock), task_(std::move(task)), limit_(limit), why_(std::move(why)) {}

void WithTimeout::run() {
    connect(task_.get(), &Task::ended, this, [this](const QString& failure) {
        if (failure.isEmpty())
            succeed();
        else
            fail(failure);
    });
    after(limit_, [this] {
        // Abandoned before failing, so the task is silent and `why` is the only outcome told. If
        // it ends in time, after() skips this action.
        task_->abandon();
        fail(why_);
    });
    task_->start();
}

void WithTimeout::abandon() {
    if (task_->running()) task_->abandon();
    Task::abandon();
}

Retry::Retry(Clock& clock, std::function<std::unique_ptr<Task>(int attempt)> make, Policy policy)
    : Task(clock), make_(std::move(make)), policy_(std::move(policy)) {}

void Retry::run() { begin_attempt(); }

void Retry::begin_attempt() {
    current_ = make_(attempt_);
    connect(current_.get(), &Task::ended, this, &Retry::on_attempt_ended);
    current_->start();
}

void Retry::on_attempt_ended(const QString& failure) {
    if (!running() || sender() != current_.get()) return;
    // With retries at 2 this passes for attempts 0 and 1, so at most three are made. Without an
    // `again` the first attempt is final.
    if (attempt_ < policy_.retries && policy_.again && policy_.again(failure)) {
        ++attempt_;
        if (policy_.before_retry) policy_.before_retry(attempt_);
        // The attempt that ended goes once the signal that told of it has returned.
        current_.release()->deleteLater();
        after(policy_.delay, [this] { begin_attempt(); });
        return;
    }
    if (failure.isEmpty())
        succeed();
    else
        fail(failure);
}

void Retry::abandon() {
    // Between attempts current_ is null, as the ended one has been released; the pending
    // begin_attempt() is then stopped by the task's ended state.
    if (current_ && current_->running()) current_->abandon();
    Task::abandon();
}
