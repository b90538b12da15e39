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

TEST(CapturedRun, StartsAProgramByItsFullPathWithoutASearch) {
    // A folder that is not on PATH, whose name, like the program's, holds a
    // space and Chinese characters.
    const plain_fake::TempFolder folder;
    const auto program = folder / plain_fake::program_file_name("证书 工具");
    plain_fake::install(program, {"stdout=done"});
    const auto run = platform::run_captured(platform::path_to_utf8(program), {"-addstore", "a b"});
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.standard_output, "done");
    const auto runs = plain_fake::runs(program);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-addstore", "a b"}));
    plain_fake::remove(program);
}

TEST(CapturedRun, AProgramThatCannotBeFoundIsNotStartedAndSaysWhy) {
    const plain_fake::TempFolder folder;
    for (const std::string& program : {std::string("qv-no-such-program-anywhere"),
                                       platform::path_to_utf8(folder / plain_fake::program_file_name("qv"))}) {
        const auto run = platform::run_captured(program, {"-f"});
        EXPECT_FALSE(run.started) << program;
        EXPECT_FALSE(run.error.empty()) << program;
    }
}

}  // namespace
