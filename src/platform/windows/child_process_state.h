#pragma once

// What a ChildProcess holds on Windows; shared by its own code and ExitWatch.

#include <windows.h>

#include <optional>
#include <string>

#include "platform/child_process.h"

namespace platform {

// A process handle may be waited on and terminated from several threads at
// once, so no lock is needed here. Unlike an id, the handle keeps naming
// this very process after it has ended.
struct ChildProcess::State {
    HANDLE process = nullptr;
    DWORD pid = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (process != nullptr) CloseHandle(process);
    }

    bool ended() const { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }
    int exit_code() const;
    std::optional<std::string> end_now() const;
};

}  // namespace platform
