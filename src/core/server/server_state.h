#pragma once

#include <QString>

// What the status line shows: the process's state, or what the tool is doing
// to the server while an operation runs.
// Loading: the process runs but players cannot join yet (its log has not said
// that it is ready, and its console has not answered); for every request it
// counts as running.
enum class ServerState {
    Stopped,
    Starting,
    Loading,
    Running,
    Saving,
    Stopping,
    Updating,
    BackingUp,
    Restoring
};

// The state as the operator reads it: "已停止", "正在启动", ...
QString server_state_text(ServerState state);
