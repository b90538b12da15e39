/*
 * Checks the memory, processor time and start time reported for a process id, using a fake program
 * that either lingers or ends at once. Figures are compared with each other or with wide bounds,
 * because exact values depend on the machine. An id with no running process must give no figures
 * at all.
 */
#include "platform/process_usage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<platform::ChildProcess> start_fake(const plain_fake::TempFolder& temp,
                                                   const std::vector<std::string>& behaviour) {
    const fs::path program = temp / "服务器 程序.exe";
    plain_fake::install(program, behaviour);
    auto started = platform::ChildProcess::start(platform::path_to_utf8(program), {},
                                                 platform::path_to_utf8(temp.path()));
    EXPECT_TRUE(started.process) << started.error;
    // Returns only once the program has recorded its run. The wait is skipped after a failed
    // start, when no run would ever be recorded.
    if (started.process) plain_fake::wait_for_runs(program);
    return std::move(started.process);
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(ProcessUsage, FiguresOfARunningProgram) {
    plain_fake::TempFolder temp;
    const auto process = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(process);

    const auto first = platform::process_usage(process->id());
    const auto second = platform::process_usage(process->id());
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->memory_bytes, 0u);
    // Both times are milliseconds since the system clock's epoch. The margin of 60,000 ms leaves
    // room for a slow machine, yet a start time in another unit or from another epoch would fall
    // outside it.
    EXPECT_NEAR(static_cast<double>(first->started_ms), static_cast<double>(now_ms()), 60'000.0);
    // The start time must not change between two looks, while processor time may stand still or
    // grow.
    EXPECT_EQ(second->started_ms, first->started_ms);
    EXPECT_GE(second->cpu_time_ns, first->cpu_time_ns);

    process->kill();
    process->wait_for(30s);
}

TEST(ProcessUsage, NothingForAProcessThatIsGone) {
    plain_fake::TempFolder temp;
    // Still held: on Windows an ended process can be opened while anyone holds it.
    const auto ended = start_fake(temp, {"exit_code=0"});
    ASSERT_TRUE(ended);
    ASSERT_EQ(ended->wait_for(30s).outcome, platform::ChildProcess::WaitResult::Outcome::Ended);

    // Besides the ended child, these are ids that should match nothing. The low 32 bits of 1 << 40
    // are all zero, so an id cut to 32 bits would turn into 0.
    for (const std::int64_t id : {ended->id(), std::int64_t{0}, std::int64_t{-1}, std::int64_t{2147483644},
                                  std::int64_t{1} << 40}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(platform::process_usage(id), std::nullopt);
    }
}

TEST(ProcessUsage, ThereIsAtLeastOneProcessor) { EXPECT_GE(platform::processor_count(), 1u); }

}  // namespace
