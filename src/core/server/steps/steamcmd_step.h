#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "core/app/app_context.h"
#include "core/server/operation/step.h"
#include "core/server/steps/steamcmd_run.h"
#include "core/tasks/task_groups.h"

class ServerSteamcmd;
class SteamcmdTurn;

namespace platform {
class ChildProcess;
}  // namespace platform

// steamcmd's install or update of the server, waiting first for its turn at
// the folder's steamcmd and for an update check of its own server. Someone
// waits for it when `attended`: its failures and its end are told in boxes
// too, not only in the log. Found running at start-up (adopt()), steamcmd
// is only waited for, and judged by what it wrote and left behind.
// The step always succeeds: what follows (a start of the server) comes
// whether the update worked or not; `finished` gets whether it did.
//
// steamcmd keeps a console of its own (the operator watches it, and it
// outlives the tool), so its output is not piped here: what it appends to
// its console_log.txt and the byte counts in the app's manifest are read
// instead, off this thread, and shown as progress. Its last lines and its
// exit code say how it ended: after its first-run self-update it runs once
// more, and failures that the connection explains are tried again a few
// times, all in the same turn at the folder's steamcmd.
class SteamcmdStep : public Step {
    Q_OBJECT
public:
    // Runs after the first that a connection failure may be worth.
    static constexpr int RETRIES = 3;
    static constexpr std::chrono::milliseconds RETRY_DELAY{5'000};
    // Without a progress line for this long, the manifest's byte counts tell the share.
    static constexpr std::chrono::milliseconds PROGRESS_LINE_WAIT{5'000};

    SteamcmdStep(const AppContext& context, ServerSteamcmd& steamcmd, bool attended,
                 std::function<void(bool updated)> finished);
    ~SteamcmdStep() override;

    // Takes over a steamcmd of this folder that runs already.
    void adopt(std::shared_ptr<platform::ChildProcess> process) { adopted_ = std::move(process); }
    // A turn taken before this step begins (the server's stop comes
    // between), kept until steamcmd has ended.
    void use_turn(std::shared_ptr<SteamcmdTurn> turn) { turn_ = std::move(turn); }

    ServerActivity activity() const override;
    void process_ended() override {}

protected:
    void run() override;

private:
    void start_steamcmd();
    void on_runs_ended(const QString& failure);
    void let_go();

    const AppContext& context_;
    ServerSteamcmd& steamcmd_use_;
    std::shared_ptr<SteamcmdTurn> turn_;
    bool attended_;
    std::function<void(bool)> finished_;
    std::shared_ptr<platform::ChildProcess> adopted_;  // found running, not started here
    bool holds_lock_ = false;
    bool exited_ = false;
    // steamcmd's runs, tried again while a connection failure explains their end.
    std::unique_ptr<Retry> runs_;
    QPointer<SteamcmdRun> last_run_;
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
