/*
 * Drives platform::ChildProcess with a fake program: starting it, polling, waiting with a limit,
 * ending it, and taking hold of a running process by its id. A start or an open gives a result
 * that holds either a process or the reason for the failure. poll() has no value while the program
 * runs and gives the exit code once it has ended, the same code that wait_for() reports. To see
 * arguments and folders from the program's side, tests read what the fake recorded, once it has
 * had time to write it.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/hard_arguments.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = platform::ChildProcess::WaitResult::Outcome;

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

// Takes filesystem paths and hands them on as UTF-8 text. The caller must keep the result, since
// the process object lives in it.
platform::ChildProcess::StartResult start(const fs::path& program, const std::vector<std::string>& arguments,
                                          const fs::path& working_dir) {
    return platform::ChildProcess::start(utf8(program), arguments, utf8(working_dir));
}

TEST(ChildProcess, StartsInItsWorkingFolderWithItsArgumentsAndEndsWhenTerminated) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "程序 文件夹/ArkAscendedServer.exe";
    const fs::path work = temp / "工作 目录";
    // The working folder has to exist before the start, because a start in a missing folder fails.
    fs::create_directories(work);
    plain_fake::install(program, {"linger_ms=-1"});

    auto started = start(program, {"first", "with space"}, work);
    ASSERT_TRUE(started.process) << started.error;
    platform::ChildProcess& child = *started.process;
    EXPECT_GT(child.id(), 0);

    // The fake runs on its own, so its record is awaited before terminate(); ended too soon, it
    // might not have written anything yet.
    const auto runs = plain_fake::wait_for_runs(program);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"first", "with space"}));
    // Compares the folders themselves and not their spelling, as the system may report the same
    // folder by another path, for instance with a symbolic link resolved.
    EXPECT_TRUE(fs::equivalent(platform::path_from_utf8(runs[0].cwd), work));
    // Also shows that an executable finds its own folder when the folder's
    // name holds a space and Chinese characters.
    EXPECT_EQ(platform::path_from_utf8(runs[0].exe_dir), program.parent_path());

    EXPECT_EQ(child.poll(), std::nullopt);
    EXPECT_EQ(child.terminate(), std::nullopt);
    const auto waited = child.wait_for(30s);
    ASSERT_EQ(waited.outcome, Outcome::Ended);
    // Which code a terminated program leaves depends on the system, so the test asks only that
    // poll() and wait_for() agree.
    EXPECT_EQ(child.poll(), waited.exit_code);
    // Ending an ended process again is no failure.
    EXPECT_EQ(child.terminate(), std::nullopt);
    EXPECT_EQ(child.kill(), std::nullopt);
}

TEST(ChildProcess, ReportsTheExitCodeOnceEnded) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, {"exit_code=7"});

    auto started = start(program, {}, temp.path());
    ASSERT_TRUE(started.process) << started.error;
    const auto waited = started.process->wait_for(30s);
    EXPECT_EQ(waited.outcome, Outcome::Ended);
    EXPECT_EQ(waited.exit_code, 7);
    // Asked twice because the code has to be remembered: a POSIX system hands out the status of an
    // ended child only once, and here wait_for() has already collected it.
    EXPECT_EQ(started.process->poll(), 7);
    EXPECT_EQ(started.process->poll(), 7);
}

TEST(ChildProcess, WaitRunsOutWhileTheProgramRuns) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, {"linger_ms=-1"});

    auto started = start(program, {}, temp.path());
    ASSERT_TRUE(started.process) << started.error;
    // Running out of time must leave the program alone: poll() still finds it running, and a later
    // wait can still see it end.
    EXPECT_EQ(started.process->wait_for(50ms).outcome, Outcome::TimedOut);
    EXPECT_EQ(started.process->poll(), std::nullopt);
    EXPECT_EQ(started.process->kill(), std::nullopt);
    EXPECT_EQ(started.process->wait_for(30s).outcome, Outcome::Ended);
}

TEST(ChildProcess, PollAnswersWhileAnotherThreadWaits) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, {"linger_ms=-1"});
    auto started = start(program, {}, temp.path());
    ASSERT_TRUE(started.process) << started.error;
    platform::ChildProcess& child = *started.process;

    // Written by the waiter thread and read here only after join(), so it needs no lock.
    platform::ChildProcess::WaitResult waited;
    std::thread waiter([&] { waited = child.wait_for(60s); });
    // These polls are meant to overlap the wait. If a wait kept poll() out, the loop would hang
    // until the 60 s had run out.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(child.poll(), std::nullopt);
    EXPECT_EQ(child.terminate(), std::nullopt);
    waiter.join();

    ASSERT_EQ(waited.outcome, Outcome::Ended);
    EXPECT_EQ(child.poll(), waited.exit_code);
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "参数 测试/fake.exe";
    plain_fake::install(program);

    // The fake's records pile up over the calls, so the n-th call must find n runs, and the last
    // of them is its own.
    std::size_t expected_runs = 0;
    // An ASSERT in here leaves only the lambda, so the remaining command lines are still tried
    // after one fails.
    const auto round_trip = [&](const std::vector<std::string>& arguments) {
        auto started = start(program, arguments, temp.path());
        ASSERT_TRUE(started.process) << started.error;
        ASSERT_EQ(started.process->wait_for(30s).outcome, Outcome::Ended);
        const auto runs = plain_fake::runs(program);
        ASSERT_EQ(runs.size(), ++expected_runs);
        EXPECT_EQ(runs.back().args, arguments);
    };
    // Gathers the arguments of all command lines for one last start, which shows trouble that
    // arises only when hard arguments follow one another.
    std::vector<std::string> everything;
    for (const auto& [arguments, line] : HARD_COMMAND_LINES) {
        SCOPED_TRACE(line);
        // Neighbours show an argument that swallows or splits its separator.
        std::vector<std::string> framed{"before"};
        // A line with the single argument x is sent as before, x, after; if x swallowed its
        // separator, "after" would not arrive on its own.
        framed.insert(framed.end(), arguments.begin(), arguments.end());
        framed.push_back("after");
        round_trip(framed);
        everything.insert(everything.end(), arguments.begin(), arguments.end());
    }
    round_trip(everything);
}

TEST(ChildProcess, AStartThatCannotHappenGivesTheReasonAndNoProcess) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program);

    const auto missing_program = start(temp / "缺少.exe", {}, temp.path());
    EXPECT_FALSE(missing_program.process);
    EXPECT_FALSE(missing_program.error.empty());

    const auto missing_folder = start(program, {}, temp / "缺少 目录");
    EXPECT_FALSE(missing_folder.process);
    EXPECT_FALSE(missing_folder.error.empty());
    // Even a short run in some other folder would have left a record, so an empty list shows that
    // the program never ran.
    EXPECT_TRUE(plain_fake::runs(program).empty());
}

TEST(ChildProcess, OpenTakesHoldOfARunningProgramByItsId) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "服务器 程序.exe";
    plain_fake::install(program, {"linger_ms=-1"});
    auto started = start(program, {}, temp.path());
    ASSERT_TRUE(started.process) << started.error;
    // Makes sure the fake is up and running before it is opened by its id.
    plain_fake::wait_for_runs(program);

    auto opened = platform::ChildProcess::open(started.process->id());
    ASSERT_TRUE(opened.process) << opened.error;
    platform::ChildProcess& process = *opened.process;
    EXPECT_EQ(process.id(), started.process->id());
    EXPECT_EQ(process.poll(), std::nullopt);
    EXPECT_EQ(process.wait_for(50ms).outcome, Outcome::TimedOut);

    EXPECT_EQ(process.kill(), std::nullopt);
    EXPECT_EQ(process.wait_for(30s).outcome, Outcome::Ended);
    // The kill went through the opened object, yet the object that started the program must see
    // the end too, even though the other one waited first.
    EXPECT_EQ(started.process->wait_for(30s).outcome, Outcome::Ended);
    // Ending an ended process again is no failure, through either object.
    EXPECT_EQ(process.kill(), std::nullopt);
    EXPECT_EQ(process.terminate(), std::nullopt);
    EXPECT_EQ(started.process->kill(), std::nullopt);
}

TEST(ChildProcess, OpeningAnIdWithoutAProcessGivesTheReason) {
    // 0 and -1 would name whole groups of processes to a POSIX kill().
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2147483644},
                                  std::int64_t{1} << 40}) {
        SCOPED_TRACE(id);
        // The last id is 2 to the power of 40, whose low 32 bits are all zero. Cut down to 32 bits
        // it would turn into 0, so it must be refused at its full width.
        const auto opened = platform::ChildProcess::open(id);
        EXPECT_FALSE(opened.process);
        EXPECT_FALSE(opened.error.empty());
    }
}

}  // namespace
