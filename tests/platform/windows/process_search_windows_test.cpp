/*
 * Checks on Windows that find_processes omits the calling process and that a short 8.3 path finds
 * a program started by its long one. The second test installs a fake in a temporary folder, asks
 * the system for the short path, starts the fake and compares the ids found with the child's own.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/executable_dir.h"
#include "platform/process_search.h"
#include "platform/utf8_path.h"
#include "platform/windows/text_conversion.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowsFindProcesses, LeavesOutThisProcess) {
    const auto found = platform::find_processes(platform::executable_path());
    EXPECT_EQ(std::count(found.begin(), found.end(), static_cast<std::int64_t>(GetCurrentProcessId())), 0);
}

// 8.3 short names (PROGRA~1) still reach programs through old scripts and
// shortcuts; they name the same file as the long name.
TEST(WindowsFindProcesses, AShortNameFindsTheSameProgram) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "服务器 程序 很长的名字/ArkAscendedServer.exe";
    // linger_ms=-1 keeps the fake running until the kill below, so the search can find it.
    plain_fake::install(program, {"linger_ms=-1"});
    std::wstring short_path(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(program.c_str(), short_path.data(), MAX_PATH);
    // A failed call returns 0 and a buffer that is too small the size needed; both leave an empty
    // path and skip the test.
    short_path.resize(length < MAX_PATH ? length : 0);
    if (short_path.empty() || short_path.find(L'~') == std::wstring::npos)
        GTEST_SKIP() << "this file system gives no short names";

    auto started = platform::ChildProcess::start(platform::path_to_utf8(program), {},
                                                 platform::path_to_utf8(temp.path()));
    ASSERT_TRUE(started.process) << started.error;
    plain_fake::wait_for_runs(program);
    EXPECT_EQ(platform::find_processes(platform::windows::narrow(short_path)),
              std::vector<std::int64_t>{started.process->id()});
    started.process->kill();
    started.process->wait_for(30s);
}

}  // namespace
