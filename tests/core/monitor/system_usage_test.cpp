#include "core/monitor/system_usage.h"

#include <gtest/gtest.h>

TEST(SystemUsage, LineTextHasOneDecimalAndSizeTexts) {
    EXPECT_EQ(system_usage_text(12.0, {45.5, 1536, 17179869184}),
              QStringLiteral("系统占用 - CPU: 12.0%  内存: 45.5% (1.50 KB/16.00 GB)"));
    EXPECT_EQ(system_usage_text(99.96, {7.04, 1048575, 1073741824}),
              QStringLiteral("系统占用 - CPU: 100.0%  内存: 7.0% (1024.00 KB/1.00 GB)"));
    EXPECT_EQ(system_usage_text(0.0, {}), QStringLiteral("系统占用 - CPU: 0.0%  内存: 0.0% (0.00 B/0.00 B)"));
}

TEST(SystemUsage, RealFiguresAreSane) {
    const MemoryUsage memory = get_memory_usage();
    EXPECT_GT(memory.total, 0u);
    EXPECT_LE(memory.used, memory.total);
    EXPECT_NEAR(memory.load_percent,
                100.0 * static_cast<double>(memory.used) / static_cast<double>(memory.total), 1.0);

    CpuUsage cpu;
    for (int i = 0; i < 3; ++i) {
        const double load = cpu.get_cpu_usage();
        EXPECT_GE(load, 0.0);
        EXPECT_LE(load, 100.0);
    }
}
