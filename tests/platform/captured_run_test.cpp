#include "platform/captured_run.h"

#include <gtest/gtest.h>

#include "platform/fake_tool_on_path.h"

namespace {

TEST(CapturedRun, FindsTheProgramOnPathAndHandsOverEveryArgumentUnchanged) {
    FakeToolOnPath tool("qv-fake-tool", {});
    const std::vector<std::string> arguments = {
        "-addstore", "-f", "Root", "C:\\证书 文件夹\\r2m02.cer", "", "say \"hi\"", "trailing\\", "a\\\\\"b",
    };
    const auto run = platform::run_captured("qv-fake-tool", arguments);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(tool.recorded_arguments().size(), 1u);
    EXPECT_EQ(tool.recorded_arguments()[0], arguments);
}

TEST(CapturedRun, CapturesBothStreamsAndTheExitCode) {
    const std::string nl = fake_line_end();
    struct Case {
        const char* name;
        std::vector<std::string> behaviour;
        int exit_code;
        std::string output;
        std::string errors;
    };
    const Case cases[] = {
        {"silent success", {}, 0, "", ""},
        {"failure with several error lines",
         {"exit_code=5", "stdout=CertUtil: -addstore", "stderr=line one\\nline two\\n"},
         5,
         "CertUtil: -addstore",
         "line one" + nl + "line two" + nl},
        {"failure with an empty error stream", {"exit_code=1"}, 1, "", ""},
        {"error text only", {"stderr=plain ascii"}, 0, "", "plain ascii"},
    };
    for (const auto& c : cases) {
        FakeToolOnPath tool("qv-fake-tool", c.behaviour);
        const auto run = platform::run_captured("qv-fake-tool", {});
        ASSERT_TRUE(run.started) << c.name << ": " << run.error;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(run.standard_output, c.output) << c.name;
        EXPECT_EQ(run.error_output, c.errors) << c.name;
    }
}

TEST(CapturedRun, ReadsLargeOutputOnBothStreamsWithoutStalling) {
    // More than a pipe holds, on both streams at once.
    const std::string big(300 * 1024, 'x');
    FakeToolOnPath tool("qv-fake-tool", {"stdout=" + big, "stderr=" + big, "exit_code=2"});
    const auto run = platform::run_captured("qv-fake-tool", {});
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_output, big);
    EXPECT_EQ(run.error_output, big);
}

TEST(CapturedRun, AProgramNotOnPathIsNotStartedAndSaysWhy) {
    const auto run = platform::run_captured("qv-no-such-program-anywhere", {"-f"});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.error.empty());
}

}  // namespace
