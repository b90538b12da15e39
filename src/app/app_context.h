#pragma once

#include "app/log.h"
#include "app/message_boxes.h"
#include "app/path_table.h"

// What every handler needs: the path table, the log and the boxes.
struct AppContext {
    PathTable paths;
    Log log;
    MessageBoxes* boxes = nullptr;
};
