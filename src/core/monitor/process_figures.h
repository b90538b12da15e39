#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One reading of a process's own figures, and when it was taken.
struct ProcessSample {
    std::uint64_t cpu_time_ns = 0;
    std::uint64_t memory_bytes = 0;
    qint64 started_ms = 0;  // when the process started, ms since 1970 UTC
    qint64 taken_ms = 0;
};

// Reads the process's figures now; nothing when it is gone. Reads /proc or
// asks the system: call it off the UI thread.
std::optional<ProcessSample> sample_process(std::int64_t pid);

// The process's share of the whole machine (all processors) between two
// readings, in percent; with no earlier reading, its average since it started.
double process_cpu_percent(const std::optional<ProcessSample>& earlier, const ProcessSample& later,
                           unsigned processors);

// "1天 02:03:04"; days are always shown, so the text keeps one shape.
QString uptime_text(qint64 milliseconds);

// "运行时间: 1天 02:03:04  服务器进程 - CPU: 12.5%  内存: 10.52 GB"
QString process_figures_text(const ProcessSample& sample, double cpu_percent, qint64 now_ms);
