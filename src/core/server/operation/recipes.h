#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/server/operation/step.h"
#include "core/server/steps/save_world_step.h"

namespace platform {
class ChildProcess;
}

// The operations on a server, written out as steps. A recipe only lists
// steps and what a failure leads to; the supervisor runs them, one
// operation at a time.

// What a stop needs to know of the server it stops.
struct StopPlan {
    std::shared_ptr<platform::ChildProcess> process;
    SaveWorldStep::Target save;  // the console's address and password, the files that confirm a save
    std::chrono::milliseconds save_wait;
    std::chrono::milliseconds exit_wait;
    // Between the requests from outside: console close, terminate, kill.
    std::chrono::milliseconds outside_wait;
    // Called when it came to killing the process.
    std::function<void()> on_kill;
};

// save → ask to exit; when either fails, end it from outside (with the
// reason in the log). Without an admin password straight from outside. The
// stop is done when the process has ended, whichever step ran.
std::unique_ptr<StepGroup> stop_recipe(Clock& clock, const Log& log, RconClient& rcon, const StopPlan& plan);
