#include "core/monitor/process_figures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/process_usage.h"

namespace {

TEST(ProcessFigures, UptimeAlwaysShowsDaysAndTwoDigitClockParts) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "0天 00:00:00"},
        {999, "0天 00:00:00"},
        {59'000, "0天 00:00:59"},
        {3'600'000, "0天 01:00:00"},
        {86'399'000, "0天 23:59:59"},
        {(86'400 + 2 * 3600 + 3 * 60 + 4) * 1000LL, "1天 02:03:04"},
        {400LL * 86'400'000, "400天 00:00:00"},
        {-5000, "0天 00:00:00"},  // a start time a little ahead of the clock
    };
    for (const auto& c : cases) EXPECT_EQ(uptime_text(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST(ProcessFigures, CpuShareIsOfTheWholeMachineBetweenTwoReadings) {
    const ProcessSample earlier{1'000'000'000, 0, 1000, 11'000};
    const struct {
        const char* name;
        std::optional<ProcessSample> earlier;
        ProcessSample later;
        unsigned processors;
        double percent;
    } cases[] = {
        // 1 s of processor time in 2 s on 4 processors.
        {"between readings", earlier, {2'000'000'000, 0, 1000, 13'000}, 4, 12.5},
        {"first reading: the average since the start", std::nullopt, {2'000'000'000, 0, 1000, 11'000}, 2, 10.0},
        {"a new process under the same id", earlier, {500'000'000, 0, 20'000, 21'000}, 1, 50.0},
        {"no time passed: the average since the start", earlier, {2'000'000'000, 0, 1000, 11'000}, 1, 20.0},
        {"never above 100", earlier, {9'000'000'000, 0, 1000, 12'000}, 1, 100.0},
        {"no processors reported", earlier, {1'500'000'000, 0, 1000, 12'000}, 0, 50.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(process_cpu_percent(c.earlier, c.later, c.processors), c.percent) << c.name;
}

TEST(ProcessFigures, TheLineUsesTheSizeTextsOfTheSystemLine) {
    const ProcessSample sample{0, 11'292'000'000ULL, 1'000'000, 0};
    EXPECT_EQ(process_figures_text(sample, 12.5, 1'000'000 + (86'400 + 7'384) * 1000LL),
              QStringLiteral("运行时间: 1天 02:03:04  服务器进程 - CPU: 12.5%  内存: 10.52 GB"));
}

TEST(ProcessFigures, ThisProcessCanBeSampledAndAnEndedOneCannot) {
    const auto sample = sample_process(QCoreApplication::applicationPid());
    ASSERT_TRUE(sample);
    EXPECT_GT(sample->memory_bytes, 0u);
    EXPECT_LE(sample->started_ms, sample->taken_ms);
    EXPECT_FALSE(sample_process(0x7ffffff0));
}

}  // namespace
