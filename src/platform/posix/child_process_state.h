#pragma once

// What a ChildProcess holds on POSIX; shared by its own code and ExitWatch.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/child_process.h"

namespace platform {

struct ChildProcess::State {
    pid_t pid = 0;
    // Names this very process even after it is gone and its id is given to
    // another, so neither a signal nor a wait through it can reach a stranger.
    // -1 where the kernel has none (before Linux 5.4, or a sandbox that hides
    // it); then the id has to do.
    int pidfd = -1;
    // Only the parent learns the exit code, and the parent has to collect
    // (reap) the ended process, or it stays behind as a zombie.
    bool is_our_child = false;
    // Collected in the background if this object goes before the process ends.
    bool started_here = false;

    // Guards reaping: once a child is reaped its id may be given to another
    // process, so no signal may be sent by id after that.
    std::mutex mutex;
    std::optional<int> exit_code;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();

    // Opens a pidfd for `pid` and learns whether the process is our child.
    // Returns 0, or the errno that says there is no such process.
    int take_hold();
    // Records the end if it has come. The caller holds the mutex.
    void update_exit_code();
    std::optional<std::string> signal(int number);
    // Sleeps until the process may have ended, `limit` at most. Never holds the mutex.
    void sleep_towards_end(std::chrono::milliseconds limit) const;
};

}  // namespace platform
