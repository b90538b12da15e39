#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "core/app/log.h"
#include "core/server/operation/step.h"

namespace platform {
class ChildProcess;
}

// Ends the server from outside, first as politely as the system allows (a
// close event to its console on Windows), then harder: terminate, and
// `wait` later kill. Logs `reason` first: why the server could not be asked.
// Succeeds when the process ends; fails when the system refuses to end it.
class EndFromOutsideStep : public Step {
    Q_OBJECT
public:
    EndFromOutsideStep(Clock& clock, const Log& log, std::shared_ptr<platform::ChildProcess> process, QString reason,
                       std::chrono::milliseconds wait, std::function<void()> on_kill = {});

    void process_ended() override { succeed(); }

protected:
    void run() override;

private:
    void terminate();
    void kill();

    const Log& log_;
    std::shared_ptr<platform::ChildProcess> process_;
    QString reason_;
    std::chrono::milliseconds wait_;
    std::function<void()> on_kill_;
};
