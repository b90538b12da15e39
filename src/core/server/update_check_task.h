#pragma once

#include <atomic>
#include <memory>

#include "core/app/app_context.h"
#include "core/tasks/task.h"
#include "core/update/update_check.h"

class ServerSteamcmd;
class SteamcmdTurn;

// "检查更新" as a task: waits for `turn` at the folder's steamcmd (and behind
// a steamcmd of the folder found running), then asks steamcmd for the newest
// build off this thread. It always succeeds; result() says what was found or
// why not. Destroyed while steamcmd runs (the tool closes), it ends steamcmd
// within a moment; its turn goes with it.
class UpdateCheckTask : public Task {
    Q_OBJECT
public:
    UpdateCheckTask(const AppContext& context, ServerSteamcmd& steamcmd, std::shared_ptr<SteamcmdTurn> turn);
    ~UpdateCheckTask() override;

    const UpdateCheckResult& result() const { return result_; }

protected:
    void run() override;

private:
    const AppContext& context_;
    ServerSteamcmd& steamcmd_;
    std::shared_ptr<SteamcmdTurn> turn_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    UpdateCheckResult result_;
};
