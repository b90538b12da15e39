#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "core/server/operation/step.h"
#include "core/server/server_launch.h"

class Log;
class Readiness;

// What starting the server needs of its owner.
class ServerLauncher {
public:
    virtual ~ServerLauncher() = default;
    virtual const Log& launch_log() const = 0;
    // The launch command; the reason (the tail of "无法启动服务器：") when
    // the fields make none.
    virtual std::variant<ServerLaunch, QString> launch_plan(LaunchSource source) const = 0;
    // Takes over a server of the folder that runs already; true when it did.
    virtual bool adopt_running_server() = 0;
    // Why the server cannot start on this machine now, as the tail of
    // "无法启动服务器："; nothing when it can.
    virtual std::optional<QString> machine_problem(const ServerLaunch& launch) const = 0;
    // Starts the process; the reason when it could not.
    virtual std::optional<QString> start_process(const ServerLaunch& launch) = 0;
    // The running server's loading; null when no server runs.
    virtual Readiness* readiness() const = 0;
};

// Starts the server: a server of the folder that runs already is taken over;
// a cluster's folder is checked off this thread; then the machine's checks
// and the process. Every refusal is logged, and told in a box when someone
// waits for it (`attended`); a process that could not start is told always.
class LaunchStep : public Step {
    Q_OBJECT
public:
    LaunchStep(Clock& clock, ServerLauncher& launcher, LaunchSource source, bool attended);
    // The operator pressed "启动" on a server that turned out to run already: says so.
    LaunchStep& tell_when_found_running() {
        tell_found_running_ = true;
        return *this;
    }
    QString cancel_line() const override;
    void process_ended() override {}

protected:
    void run() override;

private:
    void start_process(const ServerLaunch& launch);
    void refuse(const QString& problem, bool tell);

    ServerLauncher& launcher_;
    LaunchSource source_;
    bool attended_;
    bool tell_found_running_ = false;
    bool checking_cluster_ = false;
};

// Waits until the started server is ready for players. Fails at the ready
// limit (the log line that says it still loads) and, silently, when the
// server ends meanwhile: its end is logged as such.
class WaitReadyStep : public Step {
    Q_OBJECT
public:
    WaitReadyStep(Clock& clock, ServerLauncher& launcher);
    bool waits_for_readiness() const override { return running(); }
    void process_ended() override;

protected:
    void run() override;

private:
    ServerLauncher& launcher_;
};

// Launch → wait until ready: what every start is made of.
std::unique_ptr<StepGroup> start_steps(Clock& clock, ServerLauncher& launcher, LaunchSource source,
                                       bool attended, bool tell_when_found_running = false);
