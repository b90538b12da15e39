/*
 * Takes two kinds of reading from Windows, physical memory in use and processor time spent, and
 * gives an empty optional when the system call fails. The processor times are running totals, so a
 * load comes from the difference between two readings.
 */
#include "platform/system_load.h"

#include <windows.h>

namespace platform {
namespace {

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<MemoryFigures> memory_figures() {
    static_assert(sizeof(MEMORYSTATUSEX) == 64);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    MemoryFigures figures;
    figures.load_percent = status.dwMemoryLoad;
    figures.total_bytes = status.ullTotalPhys;
    figures.used_bytes = status.ullTotalPhys - status.ullAvailPhys;
    return figures;
}

std::optional<ProcessorTimes> processor_times() {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    // Kernel time includes the idle time.
    ProcessorTimes times;
    times.total = ticks(kernel) + ticks(user);
    // With kernel 70, user 30 and idle 60, total is 100 and busy is 40.
    times.busy = times.total - ticks(idle);
    return times;
}

}  // namespace platform
