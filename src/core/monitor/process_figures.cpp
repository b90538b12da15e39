/*
 * Turns a process's raw counters into the figures of one status line. A caller takes a sample,
 * keeps it, and passes it with the next one to get the load over the time between; the text is
 * then built from a sample and that percentage. Nothing is stored here, so holding on to the
 * earlier sample is up to the caller.
 */
#include "core/monitor/process_figures.h"

#include <QDateTime>

#include <algorithm>

#include "core/monitor/format_size.h"
#include "platform/process_usage.h"

std::optional<ProcessSample> sample_process(std::int64_t pid) {
    const auto usage = platform::process_usage(pid);
    if (!usage) return std::nullopt;
    return ProcessSample{usage->cpu_time_ns, usage->memory_bytes, usage->started_ms,
                         QDateTime::currentMSecsSinceEpoch()};
}

double process_cpu_percent(const std::optional<ProcessSample>& earlier, const ProcessSample& later,
                           unsigned processors) {
    // Another start time means the pid now belongs to another process, and a counter that went
    // back would wrap in the unsigned subtraction below. The average since the start is used then.
    const bool same_process = earlier && earlier->started_ms == later.started_ms &&
                              earlier->cpu_time_ns <= later.cpu_time_ns && earlier->taken_ms < later.taken_ms;
    const std::uint64_t cpu_ns = same_process ? later.cpu_time_ns - earlier->cpu_time_ns : later.cpu_time_ns;
    const qint64 wall_ms = same_process ? later.taken_ms - earlier->taken_ms : later.taken_ms - later.started_ms;
    if (wall_ms <= 0) return 0.0;
    // 1e6 turns nanoseconds into milliseconds: 500,000,000 ns over 1000 ms on 4 processors is 100
    // * 500 / 4000 = 12.5.
    const double percent = 100.0 * (static_cast<double>(cpu_ns) / 1e6) /
                           (static_cast<double>(wall_ms) * std::max(processors, 1u));
    return std::clamp(percent, 0.0, 100.0);
}

QString uptime_text(qint64 milliseconds) {
    // A negative span counts as zero. 93784 s is one day and 7384 s, hence "1天 02:03:04".
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QStringLiteral("%1天 %2:%3:%4")
        .arg(seconds / 86400)
        .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString process_figures_text(const ProcessSample& sample, double cpu_percent, qint64 now_ms) {
    return QStringLiteral("运行时间: %1  服务器进程 - CPU: %2%  内存: %3")
        .arg(uptime_text(now_ms - sample.started_ms))
        .arg(cpu_percent, 0, 'f', 1)
        .arg(format_size(sample.memory_bytes));
}
