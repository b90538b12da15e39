#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/app/app_context.h"
#include "core/server/operation/step.h"

class SteamcmdLock;

namespace platform {
class ChildProcess;
class ExitWatch;
}  // namespace platform

// steamcmd's install or update of the server, waiting first for an update
// check that holds steamcmd. Someone waits for it when `attended`: its
// failures and its end are told in boxes too, not only in the log. Found
// running at start-up (`adopted_pid`), steamcmd is only waited for.
// The step always succeeds: what follows (a start of the server) comes
// whether the update worked or not; `finished` gets whether it did.
class SteamcmdStep : public Step {
    Q_OBJECT
public:
    SteamcmdStep(const AppContext& context, SteamcmdLock& lock, bool attended, std::function<void(bool updated)> finished);
    ~SteamcmdStep() override;

    // Takes over a steamcmd of this folder that runs already.
    void adopt(std::shared_ptr<platform::ChildProcess> process);

    ServerActivity activity() const override;
    void process_ended() override {}

protected:
    void run() override;

private:
    void start_steamcmd();
    void watch();
    void on_exit(int exit_code);
    void end(bool updated);

    const AppContext& context_;
    SteamcmdLock& lock_;
    bool attended_;
    std::function<void(bool)> finished_;
    std::shared_ptr<platform::ChildProcess> steamcmd_;
    std::unique_ptr<platform::ExitWatch> watch_;
    bool exited_ = false;
    bool holds_lock_ = false;
};
