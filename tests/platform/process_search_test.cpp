/*
 * Checks the search for running processes by program file against real children. Copies of a fake
 * program are installed in temporary folders and started, and the ids the started objects report
 * are compared with what the search returns. Ids are sorted on both sides, so the order within one
 * program's list is not part of the check. The children linger until they are killed, so a test
 * must end them itself.
 */
#include "platform/process_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

// A failed start is recorded with EXPECT, because ASSERT cannot be used in a function that returns
// a value. The caller then gets null and must assert the pointer before using it.
std::unique_ptr<platform::ChildProcess> start_lingering(const fs::path& program) {
    auto started = platform::ChildProcess::start(utf8(program), {}, utf8(program.parent_path()));
    EXPECT_TRUE(started.process) << started.error;
    return std::move(started.process);
}

std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Works byte by byte: in the default C locale the bytes of the Chinese characters stay as they are
// and only ASCII letters change. The cast to unsigned char is needed because toupper is undefined
// for negative values.
std::string ascii_upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(FindProcesses, FindsTheProgramsRunningFromExactlyThatFile) {
    // Declared first so that it is destroyed last, after the process objects below.
    plain_fake::TempFolder temp;
    const fs::path program = temp / "服务器 程序/ArkAscendedServer.exe";
    const fs::path same_name_elsewhere = temp / "另一个 副本/ArkAscendedServer.exe";
    plain_fake::install(program, {"linger_ms=-1"});
    plain_fake::install(same_name_elsewhere, {"linger_ms=-1"});
    // The folder has to exist for the spelling that goes into it and back out with "..", since
    // some systems resolve each step on disk.
    fs::create_directories(temp / "服务器 程序/子目录");

    auto first = start_lingering(program);
    auto second = start_lingering(program);
    ASSERT_TRUE(first && second);
    // Searching before both children have recorded their run could miss one that is still
    // starting.
    plain_fake::wait_for_runs(program, 2);
    const auto both = sorted({first->id(), second->id()});

    struct Spelling {
        const char* name;
        std::string path;
        bool names_the_program;
    };
    const std::string folder = utf8(temp / "服务器 程序");
    const Spelling spellings[] = {
        {"as started", utf8(program), true},
        {"through . and ..", folder + "/./子目录/../ArkAscendedServer.exe", true},
        {"in other letter case", ascii_upper(utf8(program)), platform::file_names_ignore_case()},
        {"same name in another folder", utf8(same_name_elsewhere), false},
        {"the folder", folder, false},
        {"no such file", utf8(temp / "缺少.exe"), false},
        {"no text at all", "", false},
    };
    for (const Spelling& s : spellings) {
        SCOPED_TRACE(s.name);
        // A path that names no running program gives an empty list. The upper-case spelling finds
        // both ids where file names ignore case and none elsewhere.
        EXPECT_EQ(sorted(platform::find_processes(s.path)), s.names_the_program ? both : std::vector<std::int64_t>{});
    }

    // Each kill is followed by a wait, so that both processes have ended before the last search
    // expects nothing.
    for (auto* process : {first.get(), second.get()}) {
        process->kill();
        process->wait_for(30s);
    }
    EXPECT_TRUE(platform::find_processes(utf8(program)).empty());
}

// Several programs with one pass: each gets what a search of its own would
// find, in the order asked, whether it runs, runs twice, does not run or is
// asked for twice.
TEST(FindProcesses, OfEachGivesEveryProgramItsOwnIdsInOnePass) {
    plain_fake::TempFolder temp;
    const fs::path first = temp / "服务器 1/ArkAscendedServer.exe";
    const fs::path second = temp / "服务器 2/ArkAscendedServer.exe";
    const fs::path idle = temp / "服务器 3/ArkAscendedServer.exe";
    for (const fs::path& program : {first, second, idle}) plain_fake::install(program, {"linger_ms=-1"});

    auto first_a = start_lingering(first);
    auto first_b = start_lingering(first);
    auto second_a = start_lingering(second);
    ASSERT_TRUE(first_a && first_b && second_a);
    plain_fake::wait_for_runs(first, 2);
    plain_fake::wait_for_runs(second, 1);

    // The order differs from the order of starting, and one program is asked for twice, so results
    // matched to the wrong position would show.
    const std::vector<std::string> asked = {utf8(second), utf8(idle), utf8(first), utf8(second), ""};
    const auto found = platform::find_processes_of_each(asked);
    // Fatal, because the loop below indexes the result by the positions of the question.
    ASSERT_EQ(found.size(), asked.size());
    const std::vector<std::vector<std::int64_t>> expected = {
        {second_a->id()}, {}, sorted({first_a->id(), first_b->id()}), {second_a->id()}, {}};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i]);
        EXPECT_EQ(sorted(found[i]), expected[i]);
        // The single search has to agree with the combined one for the same path, including the
        // idle program and the empty text.
        EXPECT_EQ(sorted(platform::find_processes(asked[i])), expected[i]);
    }
    EXPECT_TRUE(platform::find_processes_of_each({}).empty());

    for (auto* process : {first_a.get(), first_b.get(), second_a.get()}) {
        process->kill();
        process->wait_for(30s);
    }
}

}  // namespace
