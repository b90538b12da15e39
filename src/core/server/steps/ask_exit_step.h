#pragma once

#include <chrono>

#include "core/app/log.h"
#include "core/rcon/rcon_client.h"
#include "core/server/operation/step.h"

// Asks the server to exit (DoExit over RCON) and waits for the process to end
// by itself. Its answer tells nothing: the server may end before it answers.
// Fails with "无法通过 RCON 关闭服务器：…" when it has not ended within `exit_wait`.
class AskExitStep : public Step {
    Q_OBJECT
public:
    AskExitStep(Clock& clock, const Log& log, RconClient& rcon, RconTarget target, std::chrono::milliseconds exit_wait);

    void process_ended() override { succeed(); }

protected:
    void run() override;

private:
    const Log& log_;
    RconClient& rcon_;
    RconTarget target_;
    std::chrono::milliseconds exit_wait_;
};
