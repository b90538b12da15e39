#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/tasks/task.h"

// Tasks made of tasks. A group owns what it runs; once it has ended, or is
// abandoned, none of its tasks acts any more.

// One task after another. With OnFailure::Stop the first failure ends the
// sequence with its reason; with OnFailure::GoOn each task's failure is its
// own (it has said why) and the next one begins: the sequence succeeds once
// all have ended.
class Sequence : public Task {
    Q_OBJECT
public:
    enum class OnFailure { Stop, GoOn };

    explicit Sequence(Clock& clock, OnFailure on_failure = OnFailure::Stop);

    Sequence& then(std::unique_ptr<Task> task);
    // No task after the running one begins; the sequence ends with it.
    void drop_remaining();
    void abandon() override;

protected:
    void run() override;

private:
    void run_next();
    void on_ended(const QString& failure);

    OnFailure on_failure_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::size_t next_ = 0;
    Task* current_ = nullptr;
};

// Every task at once; the group ends once all have ended, with the first
// failure's reason (in the order the tasks were added) when any failed.
class Parallel : public Task {
    Q_OBJECT
public:
    explicit Parallel(Clock& clock);

    Parallel& with(std::unique_ptr<Task> task);
    void abandon() override;

protected:
    void run() override;

private:
    void look();

    std::vector<std::unique_ptr<Task>> tasks_;
    std::vector<QString> failures_;
};

// `task` with a time limit: at `limit` it is abandoned and this task fails
// with `why`.
class WithTimeout : public Task {
    Q_OBJECT
public:
    WithTimeout(Clock& clock, std::unique_ptr<Task> task, std::chrono::milliseconds limit, QString why);
    void abandon() override;

protected:
    void run() override;

private:
    std::unique_ptr<Task> task_;
    std::chrono::milliseconds limit_;
    QString why_;
};

// A task tried again: each attempt is made afresh by `make` (0 first). After
// an attempt ends, `again` says whether it is worth another (with the
// failure, empty after a success); up to `retries` more attempts follow, each
// `delay` after the one before ended, `before_retry` told its number (1..)
// first. The last attempt's outcome is the retry's.
class Retry : public Task {
    Q_OBJECT
public:
    struct Policy {
        int retries = 0;
        std::chrono::milliseconds delay{0};
        std::function<bool(const QString& failure)> again;
        std::function<void(int retry)> before_retry = {};
    };

    Retry(Clock& clock, std::function<std::unique_ptr<Task>(int attempt)> make, Policy policy);
    int attempts() const { return attempt_ + 1; }
    void abandon() override;

protected:
    void run() override;

private:
    void begin_attempt();
    void on_attempt_ended(const QString& failure);

    std::function<std::unique_ptr<Task>(int)> make_;
    Policy policy_;
    int attempt_ = 0;
    std::unique_ptr<Task> current_;
};
