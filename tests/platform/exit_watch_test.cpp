/*
 * Checks that ExitWatch reports the end of a process once, with its exit code, and stays silent
 * once destroyed. Tests start a fake program, give the shared ChildProcess and a recorder's
 * handler to a watch, then kill the process or let it exit and read the recorder. The handler
 * points back to its recorder and runs on another thread, so the recorder is declared before the
 * watch and outlives it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "platform/child_process.h"
#include "platform/exit_recorder.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::ExitWatch;

// Returns once the fake has recorded its start, or null if the start failed, which callers check.
// EXPECT is used because a googletest ASSERT cannot leave a function that returns a value.
std::shared_ptr<ChildProcess> start_fake(const plain_fake::TempFolder& temp,
                                         const std::vector<std::string>& behaviour) {
    const fs::path program = temp / "服务器 程序.exe";
    plain_fake::install(program, behaviour);
    auto started = ChildProcess::start(platform::path_to_utf8(program), {}, platform::path_to_utf8(temp.path()));
    EXPECT_TRUE(started.process) << started.error;
    if (started.process) plain_fake::wait_for_runs(program);
    return std::move(started.process);
}

TEST(ExitWatch, ReportsTheExitCodeOfAStartedProgramOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> behaviour;
        bool kill;
        std::optional<int> code;  // none: whatever the system gives a killed process
    };
    const Case cases[] = {
        {"exits with 0", {"exit_code=0"}, false, 0},
        {"exits with 3", {"exit_code=3"}, false, 3},
        {"exits with 3 a little later", {"exit_code=3", "linger_ms=300"}, false, 3},
        {"killed", {"linger_ms=-1"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain_fake::TempFolder temp;
        const auto process = start_fake(temp, c.behaviour);
        ASSERT_TRUE(process);
        ExitRecorder recorder;
        {
            ExitWatch watch(process, recorder.handler());
            if (c.kill) {
                EXPECT_EQ(process->kill(), std::nullopt);
            }
            ASSERT_EQ(recorder.wait_for_report().size(), 1u);
        }
        // The watch is gone, so nothing more can come.
        const auto codes = recorder.codes();
        ASSERT_EQ(codes.size(), 1u);
        if (c.code) {
            EXPECT_EQ(codes[0], *c.code);
        }
        // A killed process has no fixed code to compare with, but its code must still be a known
        // one.
        EXPECT_NE(codes[0], ChildProcess::UNKNOWN_EXIT_CODE);
        EXPECT_EQ(process->poll(), codes[0]);
    }
}

TEST(ExitWatch, ADestroyedWatchNeverCallsBack) {
    plain_fake::TempFolder temp;
    const auto process = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(process);
    ExitRecorder recorder;
    {
        ExitWatch watch(process, recorder.handler());
        std::this_thread::sleep_for(20ms);  // the watch thread is asleep on the process by now
    }
    { ExitWatch destroyed_at_once(process, recorder.handler()); }
    // Killed only after both watches are gone, and its end is awaited first, so a stray report
    // would have its chance to show up in the 200 ms that follow.
    EXPECT_EQ(process->kill(), std::nullopt);
    ASSERT_EQ(process->wait_for(30s).outcome, ChildProcess::WaitResult::Outcome::Ended);
    EXPECT_TRUE(recorder.wait_for_report(200ms).empty());
}

TEST(ExitWatch, MayBeDestroyedByItsOwnReport) {
    plain_fake::TempFolder temp;
    const auto process = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(process);
    ExitRecorder recorder;
    const auto record = recorder.handler();
    std::unique_ptr<ExitWatch> watch;
    std::mutex watch_mutex;
    {
        // The handler takes the same lock on the watch's thread, so its reset() cannot run into
        // this assignment.
        std::lock_guard lock(watch_mutex);
        watch = std::make_unique<ExitWatch>(process, [&](int code) {
            std::lock_guard lock(watch_mutex);
            // Destroys the watch from within its own report, on its own thread, so the destructor
            // must not wait for that thread here: a thread cannot join itself.
            watch.reset();
            record(code);
        });
    }
    EXPECT_EQ(process->kill(), std::nullopt);
    EXPECT_EQ(recorder.wait_for_report().size(), 1u);
    // The report is recorded while the handler still holds this lock, so taking it waits until the
    // handler has let go.
    std::lock_guard lock(watch_mutex);
    EXPECT_FALSE(watch);
}

TEST(ExitWatch, ReportsTheEndOfAProcessTakenByItsId) {
    plain_fake::TempFolder temp;
    // The 300 ms leave time to open the process by its id before it ends.
    const auto started = start_fake(temp, {"exit_code=3", "linger_ms=300"});
    ASSERT_TRUE(started);
    auto opened = ChildProcess::open(started->id());
    ASSERT_TRUE(opened.process) << opened.error;
    const std::shared_ptr<ChildProcess> process = std::move(opened.process);

    ExitRecorder recorder;
    ExitWatch watch(process, recorder.handler());
    // Opened in the very process that started it, the system still tells the
    // code (on POSIX only a parent learns it, and this is the parent).
    EXPECT_EQ(recorder.wait_for_report(), std::vector<int>{3});
    EXPECT_EQ(process->poll(), 3);
}

}  // namespace
