#pragma once

#include <functional>
#include <optional>

#include "core/app/app_context.h"
#include "core/server/operation/step.h"

// Before steamcmd's install or update, and before a running server is
// stopped for it: is there room on the install's drive? Without room the
// step fails with the sentence that says how much is missing (the whole
// update is called off, a running server runs on) and tells whoever waits
// in a box; `refused` hears it too. An install in a folder that OneDrive
// syncs is only warned about. The look at the drive runs off this thread.
class SpaceCheckStep : public Step {
    Q_OBJECT
public:
    SpaceCheckStep(const AppContext& context, bool attended, std::optional<qint64> build_bytes,
                   std::function<void()> refused);

    void process_ended() override {}

protected:
    void run() override;

private:
    const AppContext& context_;
    bool attended_;
    std::optional<qint64> build_bytes_;
    std::function<void()> refused_;
};
