#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "core/app/log.h"
#include "core/server/operation/step.h"

// Does one thing at once: logs a line, launches the server. `action` answers
// a failure's reason, or nothing when it went well.
class CallStep : public Step {
    Q_OBJECT
public:
    CallStep(Clock& clock, std::function<QString()> action, ServerActivity activity = ServerActivity::None);

    // Steps do not outlive the program: a server that ends while it acts is
    // not this step's concern.
    void process_ended() override {}

protected:
    void run() override;

private:
    std::function<QString()> action_;
};

// A step that only logs `line`.
std::unique_ptr<Step> log_step(Clock& clock, const Log& log, const QString& line);

// Waits `delay` on the clock, showing `activity` meanwhile (the pause before
// a restart's start shows as 正在启动).
class WaitStep : public Step {
    Q_OBJECT
public:
    WaitStep(Clock& clock, std::chrono::milliseconds delay, ServerActivity activity);
    void process_ended() override {}

protected:
    void run() override;

private:
    std::chrono::milliseconds delay_;
};

// After DoExit typed into the console: waits `exit_wait` for the server to
// end by itself. Should it run on, the step fails with the line that says so;
// it is not ended from outside without a save.
class WaitForExitStep : public Step {
    Q_OBJECT
public:
    WaitForExitStep(Clock& clock, std::chrono::milliseconds exit_wait);
    bool ends_server() const override { return true; }
    void process_ended() override { succeed(); }

protected:
    void run() override;

private:
    std::chrono::milliseconds exit_wait_;
};

// Says `notice` to the operator (in a box), as one step of an operation.
class TellStep : public Step {
    Q_OBJECT
public:
    TellStep(Clock& clock, Notice notice) : Step(clock, ServerActivity::None), notice_(std::move(notice)) {}
    void process_ended() override {}

protected:
    void run() override {
        // The box opens over the server as it now is, not as the step before showed it.
        emit activity_changed(activity());
        emit notice(notice_);
        succeed();
    }

private:
    Notice notice_;
};

// Starts its child when it starts: a step whose make-up depends on the moment
// it runs (the stop of the process that runs then). Nothing to do when `make`
// gives nothing.
class DeferredStep : public Step {
    Q_OBJECT
public:
    DeferredStep(Clock& clock, std::function<std::unique_ptr<Step>()> make);
    ServerActivity activity() const override;
    ServerActivity busy_with() const override;
    bool ends_server() const override;
    void process_ended() override;
    void abandon() override;

protected:
    void run() override;

private:
    std::function<std::unique_ptr<Step>()> make_;
    std::unique_ptr<Step> child_;
};
