#pragma once

#include <QString>

#include <chrono>
#include <memory>

#include "core/app/log.h"
#include "core/rcon/rcon_client.h"
#include "core/server/operation/step.h"

class SaveConfirmation;

// Asks the running server to save its worlds (SaveWorld over RCON) and waits
// until the save is confirmed on disk: the server's answer only says that it
// took the command. Fails with "无法通过 RCON 保存世界：…" when the command
// fails, when no confirmation comes within `save_wait`, or when the server ends.
class SaveWorldStep : public Step {
    Q_OBJECT
public:
    struct Target {
        RconTarget rcon;
        QString log_file;   // the server's own log
        QString save_file;  // the map's main save
    };
    SaveWorldStep(Clock& clock, const Log& log, RconClient& rcon, Target target, std::chrono::milliseconds save_wait);
    ~SaveWorldStep() override;

    void process_ended() override;

protected:
    void run() override;

private:
    const Log& log_;
    RconClient& rcon_;
    Target target_;
    std::chrono::milliseconds save_wait_;
    std::unique_ptr<SaveConfirmation> confirmation_;
};
