#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class Clock;

// A piece of work that is started once and ends once, with success or with a
// reason (Chinese, for the log). Its timers run on the clock and die with it:
// destroying a task that has not ended (called off) leaves nothing behind
// that could act later. Tasks know nothing of servers; the steps of a
// server's operations are tasks with the server's activity on top.
class Task : public QObject {
    Q_OBJECT
public:
    explicit Task(Clock& clock);

    void start();
    bool running() const { return started_ && !ended_; }
    bool has_ended() const { return ended_; }
    // Its group has ended around it, or its time is up: it ends without a
    // word, and its timers no longer act.
    virtual void abandon() { ended_ = true; }

signals:
    // `failure` is empty on success.
    void ended(const QString& failure);

protected:
    virtual void run() = 0;
    void succeed();
    void fail(const QString& why);
    // Calls `action` after `delay` on the clock, unless the task has ended or gone.
    void after(std::chrono::milliseconds delay, std::function<void()> action);
    Clock& clock() const { return clock_; }

private:
    void end(const QString& failure);

    Clock& clock_;
    bool started_ = false;
    bool ended_ = false;
};

// A task that does its work at once: `action` answers a failure's reason, or
// nothing when it went well.
class CallTask : public Task {
    Q_OBJECT
public:
    CallTask(Clock& clock, std::function<QString()> action);

protected:
    void run() override;

private:
    std::function<QString()> action_;
};
