/*
 * Gives a task its one-way life: start() runs it once, and once it has succeeded, failed or been
 * abandoned, further endings and delayed actions do nothing.
 */
#include "core/tasks/task.h"

#include <utility>

#include "core/app/clock.h"

Task::Task(Clock& clock) : clock_(clock) {}

void Task::start() {
    if (started_) return;
    started_ = true;
    run();
}

void Task::succeed() { end({}); }

// An empty reason would reach listeners as success, so it is replaced.
void Task::fail(const QString& why) { end(why.isEmpty() ? QStringLiteral("未知错误") : why); }

void Task::end(const QString& failure) {
    if (!running()) return;
    // Set before the signal, so that a slot asking running() already sees the task ended.
    ended_ = true;
    emit ended(failure);
}

void Task::after(std::chrono::milliseconds delay, std::function<void()> action) {
    clock_.call_after(delay, this, [this, action = std::move(action)] {
        // An abandoned task may still exist when its timer fires, so its state is checked then.
        if (running()) action();
    });
}

CallTask::CallTask(Clock& clock, std::function<QString()> action) : Task(clock), action_(std::move(action)) {}

void CallTask::run() {
    const QString failure = action_();
    if (failure.isEmpty())
        succeed();
    else
        fail(failure);
}
