#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct MemoryFigures {
    double load_percent = 0.0;  // share of physical memory in use
    std::uint64_t used_bytes = 0;
    std::uint64_t total_bytes = 0;
};

// Physical memory as the system counts it: Windows GlobalMemoryStatusEx, Linux
// the kernel's MemTotal and MemAvailable. Nothing when it cannot be read.
std::optional<MemoryFigures> memory_figures();

// Processor time of all processors together since the system started, in the
// system's own ticks. The load is the busy share of the difference between
// two samples.
struct ProcessorTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// Windows GetSystemTimes, Linux the kernel's processor counters. Nothing when
// they cannot be read.
std::optional<ProcessorTimes> processor_times();

// The busy share, in percent, of the processor time that passed between two
// samples; 0 when no time passed or the counters went back (a wrap or a bad read).
inline double processor_load(const ProcessorTimes& earlier, const ProcessorTimes& later) {
    if (later.total <= earlier.total || later.busy < earlier.busy) return 0.0;
    const double busy = static_cast<double>(later.busy - earlier.busy);
    const double load = 100.0 * busy / static_cast<double>(later.total - earlier.total);
    return load > 100.0 ? 100.0 : load;
}

}  // namespace platform
