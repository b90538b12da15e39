#include "platform/system_load.h"

#include <gtest/gtest.h>

TEST(SystemLoad, MemoryFiguresAreSane) {
    const auto memory = platform::memory_figures();
    ASSERT_TRUE(memory.has_value());
    EXPECT_GT(memory->total_bytes, 0u);
    EXPECT_LE(memory->used_bytes, memory->total_bytes);
    EXPECT_GE(memory->load_percent, 0.0);
    EXPECT_LE(memory->load_percent, 100.0);
}

TEST(SystemLoad, ProcessorTimesOnlyGrowAndBusyIsPartOfTotal) {
    const auto first = platform::processor_times();
    volatile unsigned long spin = 0;
    for (unsigned long i = 0; i < 50'000'000; ++i) spin = spin + i;
    const auto second = platform::processor_times();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_LE(first->busy, first->total);
    EXPECT_LE(second->busy, second->total);
    EXPECT_GE(second->total, first->total);
    EXPECT_GE(second->busy, first->busy);
    EXPECT_GT(second->total, 0u);
}
