#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/app/app_context.h"
#include "core/server/operation/step.h"

class ServerSteamcmd;
class SteamcmdTurn;

namespace platform {
class ChildProcess;
class ExitWatch;
}  // namespace platform

// steamcmd's install or update of the server, waiting first for its turn at
// the folder's steamcmd and for an update check of its own server. Someone
// waits for it when `attended`: its failures and its end are told in boxes
// too, not only in the log. Found running at start-up (`adopted_pid`),
// steamcmd is only waited for.
// The step always succeeds: what follows (a start of the server) comes
// whether the update worked or not; `finished` gets whether it did.
class SteamcmdStep : public Step {
    Q_OBJECT
public:
    SteamcmdStep(const AppContext& context, ServerSteamcmd& steamcmd, bool attended,
                 std::function<void(bool updated)> finished);
    ~SteamcmdStep() override;

    // Takes over a steamcmd of this folder that runs already.
    void adopt(std::shared_ptr<platform::ChildProcess> process);
    // A turn taken before this step begins (the server's stop comes
    // between), kept until steamcmd has ended.
    void use_turn(std::shared_ptr<SteamcmdTurn> turn) { turn_ = std::move(turn); }

    ServerActivity activity() const override;
    void process_ended() override {}

protected:
    void run() override;

private:
    void start_steamcmd();
    void give_back_turn();
    void watch();
    void on_exit(int exit_code);
    void end(bool updated);

    const AppContext& context_;
    ServerSteamcmd& steamcmd_use_;
    std::shared_ptr<SteamcmdTurn> turn_;
    bool attended_;
    std::function<void(bool)> finished_;
    std::shared_ptr<platform::ChildProcess> steamcmd_;
    std::unique_ptr<platform::ExitWatch> watch_;
    bool exited_ = false;
    bool holds_lock_ = false;
};

// Before a running server is stopped for its update: waits for the folder's
// steamcmd while the server runs on, and hands the turn to the update's
// steamcmd step, so that no other server's update keeps this one stopped
// longer than its own does. Shows as the update under way.
class SteamcmdTurnStep : public Step {
    Q_OBJECT
public:
    SteamcmdTurnStep(const AppContext& context, ServerSteamcmd& steamcmd, SteamcmdStep& run);
    ~SteamcmdTurnStep() override;

protected:
    void run() override;

private:
    void on_granted();

    const AppContext& context_;
    ServerSteamcmd& steamcmd_use_;
    QPointer<SteamcmdStep> run_;
    std::shared_ptr<SteamcmdTurn> turn_;
};
