#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/hard_arguments.h"

namespace {

TEST(WindowsCommandLine, JoinsByTheCRuntimeQuotingRules) {
    for (const auto& [arguments, expected] : HARD_COMMAND_LINES) {
        EXPECT_EQ(platform::windows_command_line(arguments), expected);
    }
}

// A program that reads `-Name="value"` from its own command line gets it as
// written; anything close to that form but not it is escaped as usual.
TEST(WindowsCommandLine, APreQuotedOptionGoesInAsWrittenAndNothingElseDoes) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(-ClusterDirOverride="C:\path with spaces\cluster")", R"(-ClusterDirOverride="C:\path with spaces\cluster")"},
        {R"(-ClusterDirOverride="\\host\share\cluster")", R"(-ClusterDirOverride="\\host\share\cluster")"},
        {R"(-X_1="")", R"(-X_1="")"},
        {R"(-Dir="C:\集群 目录")", R"(-Dir="C:\集群 目录")"},
        // A backslash before the closing quote would escape it.
        {R"(-ClusterDirOverride="C:\cluster\")", R"(-ClusterDirOverride=\"C:\cluster\\\")"},
        {R"(-ClusterDirOverride="C:\with space\")", R"("-ClusterDirOverride=\"C:\with space\\\"")"},
        // A quote inside the value, none closing it, or a name that is not one.
        {R"(-Dir="a"b")", R"(-Dir=\"a\"b\")"},
        {R"(-Dir="open)", R"(-Dir=\"open)"},
        {R"(-Dir=closed")", R"(-Dir=closed\")"},
        {R"(Dir="x")", R"(Dir=\"x\")"},
        {R"(-="x")", R"(-=\"x\")"},
        {R"(-a b="x")", R"("-a b=\"x\"")"},
        {R"(-a?b="x")", R"(-a?b=\"x\")"},
    };
    for (const auto& [argument, expected] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(platform::windows_command_line({"before", argument, "after"}), "before " + expected + " after");
    }
}

TEST(WindowsCommandLine, OfNothingIsEmpty) { EXPECT_EQ(platform::windows_command_line({}), ""); }

}  // namespace
