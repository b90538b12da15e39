#include <gtest/gtest.h>
#include <windows.h>

#include "platform/captured_run.h"
#include "platform/fake_tool_on_path.h"

namespace {

// certutil writes its messages in the ANSI code page; they must reach the
// log as UTF-8.
TEST(CapturedRunOnWindows, DecodesOutputFromTheAnsiCodePage) {
    struct Case {
        UINT code_page;
        std::string written;  // in the fake's escapes
        std::string expected;
    };
    const Case cases[] = {
        {1252, "\\xE9t\\xE9 \\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},  // "été €"
        {936, "\\xD6\\xD0\\xCE\\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},      // "中文"
    };
    bool checked = false;
    for (const auto& c : cases) {
        if (c.code_page != GetACP()) continue;
        FakeToolOnPath tool("qv-fake-tool", {"stdout=" + c.written, "stderr=" + c.written});
        const auto run = platform::run_captured("qv-fake-tool", {});
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.standard_output, c.expected);
        EXPECT_EQ(run.error_output, c.expected);
        checked = true;
    }
    if (!checked) GTEST_SKIP() << "no case for ANSI code page " << GetACP();
}

}  // namespace
