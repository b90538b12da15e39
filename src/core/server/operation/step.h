#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class Clock;

// What the tool is doing to the server, beside what the process is doing: the
// status line shows the running step's activity while an operation runs.
enum class ServerActivity { None, Saving, Stopping, Starting, Updating, BackingUp, Restoring };

// One step of an operation on the server. Started once, it ends once, with
// success or with a reason (Chinese, for the log). Its timers run on the
// clock and die with it: destroying a step that has not ended (its operation
// cancelled) leaves nothing behind that could act later.
class Step : public QObject {
    Q_OBJECT
public:
    Step(Clock& clock, ServerActivity activity);

    void start();
    bool running() const { return started_ && !ended_; }
    // What the step shows while it runs.
    virtual ServerActivity activity() const { return activity_; }

    // The server process has ended while the step ran. A step that waits for
    // that end succeeds; by default the step fails, since what it worked on is gone.
    virtual void process_ended();

signals:
    // `failure` is empty on success.
    void ended(const QString& failure);
    void activity_changed(ServerActivity activity);

protected:
    virtual void run() = 0;
    void succeed();
    void fail(const QString& why);
    // Calls `action` after `delay` on the clock, unless the step has ended or gone.
    void after(std::chrono::milliseconds delay, std::function<void()> action);
    Clock& clock() const { return clock_; }

private:
    void end(const QString& failure);

    Clock& clock_;
    ServerActivity activity_;
    bool started_ = false;
    bool ended_ = false;
};

// Steps run one after another; the first failure ends the group. When the
// group has a fallback, a failure hands its reason to the fallback, and the
// group ends as the fallback's steps end (a stop whose save failed still
// stops: from outside). A group may stand in another group.
class StepGroup : public Step {
    Q_OBJECT
public:
    using Fallback = std::function<std::vector<std::unique_ptr<Step>>(const QString& why)>;

    explicit StepGroup(Clock& clock);

    StepGroup& then(std::unique_ptr<Step> step);
    StepGroup& on_failure(Fallback fallback);
    // The process's end finishes the whole group well (a stop is done when
    // the server has ended, whichever of its steps ran).
    StepGroup& done_when_process_ends();

    ServerActivity activity() const override;
    void process_ended() override;

protected:
    void run() override;

private:
    void run_next();
    void on_step_ended(const QString& failure);

    std::vector<std::unique_ptr<Step>> steps_;
    std::size_t next_ = 0;
    Step* current_ = nullptr;
    Fallback fallback_;
    bool in_fallback_ = false;
    bool done_when_process_ends_ = false;
};
