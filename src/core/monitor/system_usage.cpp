/*
 * Reads the machine's memory and processor load through the platform layer and words them as one
 * line. The load is worked out between two readings of the counters, so the meter keeps its last
 * one for the next call.
 */
#include "core/monitor/system_usage.h"

#include <chrono>
#include <thread>

#include "core/monitor/format_size.h"

namespace {

constexpr auto FIRST_SAMPLE = std::chrono::milliseconds(250);

}  // namespace

MemoryUsage get_memory_usage() {
    const auto figures = platform::memory_figures();
    if (!figures) return {};
    return {figures->load_percent, figures->used_bytes, figures->total_bytes};
}

double CpuUsage::get_cpu_usage() {
    auto now = platform::processor_times();
    if (now && !previous_) {
        previous_ = now;
        std::this_thread::sleep_for(FIRST_SAMPLE);
        now = platform::processor_times();
    }
    // A failed read leaves previous_ as it was, so the next good one measures over the longer gap.
    if (!now) return 0.0;
    const double load = platform::processor_load(*previous_, *now);
    previous_ = now;
    return load;
}

QString system_usage_text(double cpu, const MemoryUsage& memory) {
    return QStringLiteral("系统占用 - CPU: %1%  内存: %2% (%3/%4)")
        .arg(QString::number(cpu, 'f', 1), QString::number(memory.load_percent, 'f', 1),
             format_size(memory.used), format_size(memory.total));
}
