/*
 * Checks that byte counts become text with two decimals in steps of 1024.
 */
#include "core/monitor/format_size.h"

#include <gtest/gtest.h>

TEST(FormatSize, PicksTheUnitOnTheUnroundedValue) {
    // 1048575 bytes is just under 1 MB, so it stays in KB and rounds to 1024.00. TB is the last
    // unit, so larger values grow there.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.00 B"},
        {1, "1.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KB"},
        {1029, "1.00 KB"},
        {1535, "1.50 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741824, "1.00 GB"},
        {17179869184, "16.00 GB"},
        {1099511627776, "1.00 TB"},
        {1125899906842624, "1024.00 TB"},
        {1152921504606846976, "1048576.00 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), QString::fromUtf8(text)) << bytes;
}
