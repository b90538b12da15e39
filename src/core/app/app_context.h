#pragma once

#include "core/app/clock.h"
#include "core/app/log.h"
#include "core/app/message_boxes.h"
#include "core/app/path_table.h"

// What every handler needs: the path table, the log, the boxes and the clock.
struct AppContext {
    PathTable paths;
    Log log;
    MessageBoxes* boxes = nullptr;
    Clock* clock = &Clock::system();
};
