#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/system_load.h"

struct MemoryUsage {
    double load_percent = 0.0;
    std::uint64_t used = 0;
    std::uint64_t total = 0;
};

// The memory figures, all zero when the system does not give them.
MemoryUsage get_memory_usage();

// The processor load since the previous call of the same meter.
class CpuUsage {
public:
    // Percent, 0.0 when the counters cannot be read. The first call has no
    // earlier sample and takes a short one of its own, so it waits a moment:
    // call it off the UI thread.
    double get_cpu_usage();

private:
    std::optional<platform::ProcessorTimes> previous_;
};

// "系统占用 - CPU: 12.0%  内存: 45.5% (7.28 GB/16.00 GB)"
QString system_usage_text(double cpu, const MemoryUsage& memory);
