/*
 * Tests finding running processes by the path of their program, using real lingering copies of a
 * fake program. The main case deletes and reinstalls the program's file while a copy runs, and
 * expects the path to match both the old and the new process. The other searches for the test's
 * own program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/child_process.h"
#include "platform/process_search.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

std::unique_ptr<platform::ChildProcess> start_and_wait_for_its_start(const fs::path& program,
                                                                     std::size_t runs_so_far) {
    auto started = platform::ChildProcess::start(utf8(program), {}, utf8(program.parent_path()));
    EXPECT_TRUE(started.process) << started.error;
    // The program records each start, so a later start waits for one record more than there were
    // before: the second server waits for 2.
    plain_fake::wait_for_runs(program, runs_so_far + 1);
    return std::move(started.process);
}

// An update replaces the server's file while the old server still runs; the
// kernel then marks the old one's file "(deleted)".
TEST(PosixFindProcesses, AProgramStillCountsAfterItsFileIsDeletedOrReplaced) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "服务器 程序/ArkAscendedServer.exe";
    plain_fake::install(program, {"linger_ms=-1"});
    auto old_server = start_and_wait_for_its_start(program, 0);
    ASSERT_TRUE(old_server);

    fs::remove(program);
    EXPECT_EQ(platform::find_processes(utf8(program)), std::vector<std::int64_t>{old_server->id()});

    plain_fake::install(program, {"linger_ms=-1"});
    // The new file exists but nothing has been started from it yet, so the old server is still the
    // single match.
    EXPECT_EQ(platform::find_processes(utf8(program)), std::vector<std::int64_t>{old_server->id()});
    auto new_server = start_and_wait_for_its_start(program, 1);
    ASSERT_TRUE(new_server);
    auto found = platform::find_processes(utf8(program));
    // The search's order is not relied on: both sides are put in ascending order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::int64_t>{std::min(old_server->id(), new_server->id()),
                                                std::max(old_server->id(), new_server->id())}));

    for (auto* server : {old_server.get(), new_server.get()}) {
        server->kill();
        server->wait_for(30s);
    }
}

TEST(PosixFindProcesses, LeavesOutThisProcess) {
    const auto found = platform::find_processes(platform::path_to_utf8(fs::read_symlink("/proc/self/exe")));
    // Counts just this process's id instead of expecting an empty list, as another copy of the
    // same test program may be running.
    EXPECT_EQ(std::count(found.begin(), found.end(), getpid()), 0);
}

}  // namespace
