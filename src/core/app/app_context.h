#pragma once

#include "core/app/clock.h"
#include "core/app/log.h"
#include "core/app/path_table.h"

// What every handler needs: the path table, the log and the clock.
struct AppContext {
    PathTable paths;
    Log log;
    Clock* clock = &Clock::system();
};
