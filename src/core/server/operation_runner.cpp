/*
 * Holds one operation at a time and a queue of functions that wait for it. run() wires the
 * operation's signals to the runner's and starts it; on_ended() lets go of it, reports the result
 * and then lets run_queued() go on with the queue. An operation that waits for readiness is still
 * held in operation_ but does not count as current(), so requests and queued functions need not
 * wait for it. call_off_for_stop() decides from the current activity what a stop request cancels,
 * shortens or refuses.
 */
#include "core/server/operation_runner.h"

#include <algorithm>
#include <utility>

OperationRunner::OperationRunner(const Log& log, QObject* parent) : QObject(parent), log_(log) {}

OperationRunner::~OperationRunner() { drop(); }

Operation* OperationRunner::current() const {
    return operation_ && !operation_->waits_for_readiness() ? operation_.get() : nullptr;
}

std::optional<QString> OperationRunner::busy_refusal(const QString& action) const {
    const Operation* operation = current();
    if (!operation) return std::nullopt;
    ServerActivity busy = operation->busy_with();
    // A group with no running step reports None, so the last activity heard of stands in for it.
    // If there was none yet, the text about stopping below is used.
    if (busy == ServerActivity::None) busy = last_busy_;
    switch (busy) {
        case ServerActivity::Starting:
            return QStringLiteral("服务器正在启动，请稍候再%1。").arg(action);
        case ServerActivity::Updating:
            return QStringLiteral("服务器正在更新，请等待更新完成后再%1。").arg(action);
        case ServerActivity::BackingUp:
            return QStringLiteral("正在备份，请等待备份完成后再%1。").arg(action);
        case ServerActivity::Restoring:
            return QStringLiteral("正在恢复备份，请等待恢复完成后再%1。").arg(action);
        case ServerActivity::Saving:
        case ServerActivity::Stopping:
        case ServerActivity::None:
            break;
    }
    return QStringLiteral("服务器正在停止，请等待停止完成后再%1。").arg(action);
}

void OperationRunner::run(std::unique_ptr<Operation> operation) {
    if (operation_) {
        // Only waiting for readiness: the new request takes over the server.
        operation_->abandon();
        operation_.reset();
    }
    operation_ = std::move(operation);
    last_busy_ = ServerActivity::None;
    Operation* running = operation_.get();
    // Connected before start(), since an operation may report or even end while it starts.
    connect(running, &Step::activity_changed, this, [this] {
        if (operation_ && operation_->busy_with() != ServerActivity::None)
            last_busy_ = operation_->busy_with();
        emit activity_changed();
    });
    connect(running, &Step::notice, this, &OperationRunner::notice);
    connect(running, &Step::progress, this, &OperationRunner::progress);
    connect(running, &Step::ended, this, &OperationRunner::on_ended);
    running->start();
    emit activity_changed();
}

void OperationRunner::run_after_current(QObject* owner, std::function<void()> next, QString cancel_line) {
    // This also holds while an operation waits for readiness: next() runs now and may replace that
    // operation through run().
    if (!current()) {
        next();
        return;
    }
    queued_.push_back({owner, std::move(next), std::move(cancel_line)});
}

bool OperationRunner::has_queued_for(const QObject* owner) const {
    return std::any_of(queued_.begin(), queued_.end(), [owner](const Queued& queued) { return queued.owner == owner; });
}

void OperationRunner::cancel_queued() {
    // The queue is emptied before the lines are logged, so it is already empty for whatever the
    // logging sets off.
    for (const Queued& queued : std::exchange(queued_, {}))
        if (!queued.cancel_line.isEmpty()) log_(queued.cancel_line);
}

void OperationRunner::drop() {
    queued_.clear();
    operation_.reset();
}

// Destroys the operation without emitting ended() and without touching the queue; pointers to the
// operation are void afterwards.
void OperationRunner::cancel_running() {
    operation_.reset();
    emit activity_changed();
}

// The operation may be on the stack (it ended from inside): it goes once that unwinds.
void OperationRunner::on_ended(const QString& failure) {
    if (!operation_ || sender() != operation_.get()) return;
    const bool told = operation_->failure_told();
    // Ownership is given up before ended() is emitted, so a slot may already call run() with a new
    // operation. In that case the queue waits for that one, as run_queued() checks current()
    // first.
    operation_.release()->deleteLater();
    emit progress(QString(), -1);
    if (!failure.isEmpty() && !told) log_(failure);
    emit ended(failure, told);
    run_queued();
}

void OperationRunner::run_queued() {
    // Stops as soon as one of the functions has started an operation that holds the server; the
    // rest wait for its end. A function that starts nothing lets the next one go at once.
    while (!queued_.empty() && !current()) {
        // Taken out of the queue before it runs, because it may queue something itself and move
        // the vector's elements.
        Queued next = std::move(queued_.front());
        queued_.erase(queued_.begin());
        if (next.owner) next.run();
    }
}

OperationRunner::CalledOff OperationRunner::call_off_for_stop() {
    // A crash restart that waits for a backup is called off even while the backup runs.
    if (has_queued()) {
        cancel_queued();
        return {true, std::nullopt};
    }
    Operation* operation = current();
    if (!operation) return {false, std::nullopt};
    switch (operation->busy_with()) {
        case ServerActivity::Starting:
            // Logged before cancel_running(), which destroys the operation that supplies the line.
            log_(operation->cancel_line().isEmpty() ? QStringLiteral("已取消启动")
                                                    : operation->cancel_line());
            // Gone at once: no timer or check of it may start the server later.
            cancel_running();
            return {true, std::nullopt};
        case ServerActivity::Saving:
        case ServerActivity::Stopping:
            // Giving up the follow-up clears its name. A first press during a restart therefore
            // cancels the start, and a second one finds the name empty and just logs that the stop
            // is under way.
            if (operation->follow_up().isEmpty()) {
                log_(QStringLiteral("服务器正在停止，请稍候"));
            } else {
                operation->give_up_follow_up();
                log_(QStringLiteral("服务器正在停止，停止后将不再启动"));
            }
            return {true, std::nullopt};
        case ServerActivity::Updating:
            if (operation->has_remaining()) {
                operation->give_up_follow_up();
                log_(QStringLiteral("更新完成后将不再启动服务器"));
            } else {
                log_(QStringLiteral("服务器未在运行"));
            }
            return {true, std::nullopt};
        case ServerActivity::BackingUp:
        case ServerActivity::Restoring:
        case ServerActivity::None:
            return {true, busy_refusal(QStringLiteral("停止"))};
    }
    return {true, std::nullopt};
}
