/*
 * Checks the machine's memory and processor figures in two ways. Real readings are held only to
 * bounds and to each other, since their values differ from run to run. The load calculation is
 * then checked exactly, with made-up samples.
 */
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

TEST(SystemLoad, TwoRealProcessorSamplesGiveAPercentage) {
    const auto first = platform::processor_times();
    volatile unsigned long spin = 0;
    // Burns some processor time between the samples; volatile keeps the loop from being optimised
    // away. The checks below still accept equal counters, in case they have not advanced.
    for (unsigned long i = 0; i < 50'000'000; ++i) spin = spin + i;
    const auto second = platform::processor_times();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_LE(first->busy, first->total);
    EXPECT_LE(second->busy, second->total);
    EXPECT_GE(second->total, first->total);
    EXPECT_GE(second->busy, first->busy);
    EXPECT_GT(second->total, 0u);
    const double load = platform::processor_load(*first, *second);
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 100.0);
}

TEST(SystemLoad, ProcessorLoadIsTheBusyShareOfTheTimeBetweenSamples) {
    struct Case {
        const char* name;
        platform::ProcessorTimes earlier, later;
        double load;
    };
    // Each sample is busy time, then total time. From {100, 1000} to {150, 1100} the busy time
    // grows by 50 of 100, which is 50%. Without forward progress the load is 0, and a busy growth
    // of 300 in a total of 100 is held at 100.
    const Case cases[] = {
        {"half busy", {100, 1000}, {150, 1100}, 50.0},
        {"idle", {100, 1000}, {100, 1400}, 0.0},
        {"fully busy", {100, 1000}, {300, 1200}, 100.0},
        {"one in eight", {0, 0}, {1, 8}, 12.5},
        {"no time passed", {100, 1000}, {100, 1000}, 0.0},
        {"counters went back", {500, 1000}, {100, 900}, 0.0},
        {"busy went back", {500, 1000}, {400, 1100}, 0.0},
        {"busy grew more than total", {100, 1000}, {400, 1100}, 100.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(platform::processor_load(c.earlier, c.later), c.load) << c.name;
}
