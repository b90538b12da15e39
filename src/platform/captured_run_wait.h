#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "platform/captured_run.h"

namespace platform::captured {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// When the waits of a captured run end: at its deadline, or as soon as
// `stop` is seen set, which they look at every STOP_POLL.
struct StopWatch {
    Deadline deadline;
    const std::atomic<bool>* stop = nullptr;

    bool stopped() const { return stop && stop->load(); }
    bool past_deadline() const { return deadline && Clock::now() >= *deadline; }
    // The end of the next wait: the deadline, or the next look at `stop`.
    Deadline next_look() const {
        if (!stop) return deadline;
        const auto look = Clock::now() + STOP_POLL;
        return deadline ? std::min(*deadline, look) : look;
    }
};

}  // namespace platform::captured
