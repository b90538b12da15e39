/*
 * Runs fake programs through platform::run_captured and checks the result: whether the program
 * started, its exit code, its two output streams and what ended the run. Most tests install a fake
 * whose behaviour is a list of key=value strings, run it, then compare the result and, where
 * arguments matter, what the fake recorded. The fake is found either by name, through a changed
 * PATH, or by its full path in a temporary folder. Tests that cut a run short also check that no
 * process of the fake survives.
 */
#include "platform/captured_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/fake_tool_on_path.h"
#include "platform/process_search.h"

namespace {

using namespace std::chrono_literals;

// Whether every process started from `program` has ended, given a moment:
// a killed process may still be on its way out.
bool none_left_running(const std::filesystem::path& program) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The search comes before the deadline check, so a program that is already gone gives true at
    // once, and one that stays gives false after about 5 s.
    while (!platform::find_processes(platform::path_to_utf8(program)).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(CapturedRun, FindsTheProgramOnPathAndHandsOverEveryArgumentUnchanged) {
    FakeToolOnPath tool("qv-fake-tool", {});
    // These are the arguments that suffer when a command line is quoted wrongly: spaces, Chinese
    // characters, an empty string, inner quotes, a backslash at the end and backslashes before a
    // quote. Comparing the whole list also catches arguments that were dropped, merged or split.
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
    // The behaviour strings below hold a backslash and an n, not a line break; the fake writes its
    // own line end for that pair. With "\r\n" the second case therefore expects "line one\r\nline
    // two\r\n".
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
        // Made anew for each case: the destructor puts PATH back before the next fake of the same
        // name is installed.
        FakeToolOnPath tool("qv-fake-tool", c.behaviour);
        const auto run = platform::run_captured("qv-fake-tool", {});
        // started tells only whether the program could be launched, so it is true for the cases
        // that exit with 5 or 1 as well.
        ASSERT_TRUE(run.started) << c.name << ": " << run.error;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(run.standard_output, c.output) << c.name;
        EXPECT_EQ(run.error_output, c.errors) << c.name;
    }
}

TEST(CapturedRun, ReadsLargeOutputOnBothStreamsWithoutStalling) {
    // More than a pipe holds, on both streams at once.
    const std::string big(300 * 1024, 'x');
    // Each stream gets 307200 bytes. A reader that emptied one stream to its end before touching
    // the other would wait forever, because the fake would be blocked on the other full pipe and
    // never exit.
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
    // One bare name, which needs a search, and one full path into an empty folder, which needs
    // none; both must fail with a reason.
    for (const std::string& program : {std::string("qv-no-such-program-anywhere"),
                                       platform::path_to_utf8(folder / plain_fake::program_file_name("qv"))}) {
        const auto run = platform::run_captured(program, {"-f"});
        EXPECT_FALSE(run.started) << program;
        EXPECT_FALSE(run.error.empty()) << program;
    }
}

TEST(CapturedRun, ATimeLimitKillsTheProgramWithItsHelpersAndKeepsTheOutputSoFar) {
    struct Case {
        const char* name;
        std::vector<std::string> behaviour;
        std::chrono::milliseconds limit;
        bool timed_out;
        int exit_code;  // when it ended in time
    };
    // The first three cases must reach their limit of 1000 ms. The third fake exits by itself with
    // 3, but the run still counts as timed out, so that code is not compared. The last one lingers
    // 200 ms of its 20000 ms, so its exit code 3 must come through.
    const Case cases[] = {
        {"hangs", {"linger_ms=-1"}, 1000ms, true, 0},
        {"hangs with a helper holding its streams", {"helper=1", "linger_ms=-1"}, 1000ms, true, 0},
        // Its output might go on: until the streams close it has not ended.
        {"exits while a helper holds its streams", {"helper=1", "exit_code=3"}, 1000ms, true, 0},
        {"ends in time", {"linger_ms=200", "exit_code=3"}, 20000ms, false, 3},
    };
    // A kill comes at the limit, and the call returns a moment later.
    const auto moment = 1000ms;
    for (const auto& c : cases) {
        const plain_fake::TempFolder folder;
        const auto program = folder / plain_fake::program_file_name("steamcmd");
        // Every case writes these two texts first, so the checks below show that output written
        // before a kill is still returned.
        std::vector<std::string> behaviour = {"stdout=Loading\\n", "stderr=warning"};
        behaviour.insert(behaviour.end(), c.behaviour.begin(), c.behaviour.end());
        plain_fake::install(program, behaviour);

        const auto started = std::chrono::steady_clock::now();
        const auto run = platform::run_captured(platform::path_to_utf8(program), {"+quit"}, c.limit);
        const auto took = std::chrono::steady_clock::now() - started;

        ASSERT_TRUE(run.started) << c.name << ": " << run.error;
        EXPECT_EQ(run.timed_out, c.timed_out) << c.name;
        EXPECT_EQ(run.standard_output, "Loading" + fake_line_end()) << c.name;
        EXPECT_EQ(run.error_output, "warning") << c.name;
        if (c.timed_out) {
            // For a limit of 1000 ms the call must take at least 1000 ms and less than 2000 ms:
            // not killed early, and not held up afterwards by a helper that keeps the streams
            // open.
            EXPECT_GE(took, c.limit) << c.name;
            EXPECT_LT(took, c.limit + moment) << c.name;
        } else {
            EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
            EXPECT_LT(took, c.limit) << c.name;
        }
        EXPECT_TRUE(none_left_running(program)) << c.name;
        plain_fake::remove(program);
    }
}

// The tool closing sets the stop of a run another thread waits for: the run
// and its helpers end within a moment, with or without a time limit.
TEST(CapturedRun, AStopSetFromAnotherThreadEndsTheRunSoon) {
    // The fake lingers until it is killed and 60 s is far off, so in both rounds the stop is what
    // ends the run.
    for (const std::optional<std::chrono::milliseconds> limit : {std::optional<std::chrono::milliseconds>(),
                                                                  std::optional<std::chrono::milliseconds>(60s)}) {
        const plain_fake::TempFolder folder;
        const auto program = folder / plain_fake::program_file_name("steamcmd");
        plain_fake::install(program, {"stdout=Loading\\n", "helper=1", "linger_ms=-1"});
        // Atomic because the stopper thread writes it while the run on this thread reads it.
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            std::this_thread::sleep_for(500ms);
            stop = true;
        });
        const auto started = std::chrono::steady_clock::now();
        const auto run = platform::run_captured(platform::path_to_utf8(program), {"+quit"}, limit, &stop);
        const auto took = std::chrono::steady_clock::now() - started;
        // Joined before the ASSERT below: a failed ASSERT returns from the test, and destroying a
        // std::thread that is still joinable ends the whole test program. The thread also refers
        // to the local stop.
        stopper.join();

        ASSERT_TRUE(run.started) << run.error;
        EXPECT_TRUE(run.stopped);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.standard_output, "Loading" + fake_line_end());
        EXPECT_GE(took, 500ms);
        // The stop is set after about 500 ms, which leaves some 1.5 s to end the processes and
        // collect the output.
        EXPECT_LT(took, 2s);
        EXPECT_TRUE(none_left_running(program));
        plain_fake::remove(program);
    }

    // A stop that is never set changes nothing.
    const plain_fake::TempFolder folder;
    const auto program = folder / plain_fake::program_file_name("steamcmd");
    plain_fake::install(program, {"linger_ms=300", "exit_code=4"});
    std::atomic<bool> stop{false};
    const auto run = platform::run_captured(platform::path_to_utf8(program), {}, std::nullopt, &stop);
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_FALSE(run.stopped || run.timed_out);
    plain_fake::remove(program);
}

}  // namespace
