#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include "platform/hard_arguments.h"

namespace {

TEST(WindowsCommandLine, JoinsByTheCRuntimeQuotingRules) {
    for (const auto& [arguments, expected] : HARD_COMMAND_LINES) {
        EXPECT_EQ(platform::windows_command_line(arguments), expected);
    }
}

TEST(WindowsCommandLine, OfNothingIsEmpty) { EXPECT_EQ(platform::windows_command_line({}), ""); }

}  // namespace
