/*
 * Parses memory and processor figures out of /proc text. Both functions open their file anew on
 * each call and keep no state. Processor times are running totals, so the caller must hold on to
 * the earlier sample.
 */
#include "platform/system_load.h"

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

std::optional<MemoryFigures> memory_figures() {
    std::ifstream in("/proc/meminfo");
    std::optional<std::uint64_t> total_kib, available_kib;
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (!(fields >> key >> value)) continue;
        if (key == "MemTotal:")
            total_kib = value;
        else if (key == "MemAvailable:")
            available_kib = value;
    }
    // Keeps the unsigned subtraction below from wrapping and the percentage from dividing by zero.
    if (!total_kib || !available_kib || *total_kib == 0 || *available_kib > *total_kib) return std::nullopt;
    MemoryFigures figures;
    figures.total_bytes = *total_kib * 1024;
    // With 8000 KiB in total and 6000 available, 2000 KiB are used, a load of 25%.
    figures.used_bytes = (*total_kib - *available_kib) * 1024;
    figures.load_percent =
        100.0 * static_cast<double>(figures.used_bytes) / static_cast<double>(figures.total_bytes);
    return figures;
}

std::optional<ProcessorTimes> processor_times() {
    // First line: "cpu  user nice system idle iowait irq softirq steal guest guest_nice".
    // Guest time is already part of user time, so it is not added again.
    std::ifstream in("/proc/stat");
    std::string label;
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(in >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq) || label != "cpu")
        return std::nullopt;
    // A line that ends after softirq is still accepted.
    if (!(in >> steal)) steal = 0;
    ProcessorTimes times;
    // Waiting for I/O counts as idle: user 30, system 10, idle 50 and iowait 10 give total 100,
    // busy 40.
    const std::uint64_t waiting = idle + iowait;
    times.total = user + nice + system + waiting + irq + softirq + steal;
    times.busy = times.total - waiting;
    return times;
}

}  // namespace platform
