#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// One process's own figures, as the system counts them.
struct ProcessUsage {
    std::uint64_t cpu_time_ns = 0;   // user and kernel time of all its threads so far
    std::uint64_t memory_bytes = 0;  // resident set (Linux) or working set (Windows)
    std::int64_t started_ms = 0;     // when it started, milliseconds since 1970-01-01 UTC
};

// Windows GetProcessTimes and GetProcessMemoryInfo; Linux /proc/PID/stat and
// /proc/PID/statm. Nothing when the process is gone or cannot be read.
std::optional<ProcessUsage> process_usage(std::int64_t pid);

// Logical processors of the machine, at least 1: a process that keeps all of
// them busy uses 100% of the machine.
unsigned processor_count();

}  // namespace platform
