#pragma once

#include <chrono>

#include "core/app/clock.h"
#include "core/app/free_space.h"
#include "core/app/log.h"
#include "core/app/path_table.h"

// What every handler needs: the path table, the log and the clock, and the
// few looks at the machine that tests answer themselves.
struct AppContext {
    PathTable paths;
    Log log;
    Clock* clock = &Clock::system();
    // Free space before an install or update; called off the UI thread.
    FreeSpaceProbe free_space = storage_free_space;
    // How often a running steamcmd's log and manifest are looked at.
    std::chrono::milliseconds steamcmd_poll_interval{1000};
};
