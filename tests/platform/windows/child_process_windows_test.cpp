/*
 * Checks how child processes behave on Windows: exit codes after a forced end, error texts for
 * failed starts, taking over a process by its id, and the passing of quoted arguments. Each test
 * installs a fake program in a temporary folder, except the one that opens an id with no process.
 * The fake either lingers until it is ended or exits by itself and leaves a record of its
 * arguments.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/child_process.h"
#include "platform/utf8_path.h"
#include "platform/windows/text_conversion.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = platform::ChildProcess::WaitResult::Outcome;

// Both ways of ending give the same code on Windows, so the loop runs the same checks on a fresh
// child for each.
TEST(WindowsChildProcess, TerminateAndKillEndTheProcessWithExitCode1) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, {"linger_ms=-1"});
    const std::string folder = platform::path_to_utf8(temp.path());

    for (const bool use_kill : {false, true}) {
        auto started = platform::ChildProcess::start(platform::path_to_utf8(program), {}, folder);
        ASSERT_TRUE(started.process) << started.error;
        EXPECT_EQ(use_kill ? started.process->kill() : started.process->terminate(), std::nullopt);
        const auto waited = started.process->wait_for(30s);
        EXPECT_EQ(waited.outcome, Outcome::Ended);
        EXPECT_EQ(waited.exit_code, 1);
        // Asking again after the wait must still give the exit code.
        EXPECT_EQ(started.process->poll(), 1);
    }
}

TEST(WindowsChildProcess, StartFailuresAreTheSystemsOwnText) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program);
    const std::string folder = platform::path_to_utf8(temp.path());

    // The expected text is built from the error code instead of being written out, because system
    // messages vary with the display language.
    EXPECT_EQ(platform::ChildProcess::start(folder + "\\缺少.exe", {}, folder).error,
              platform::windows::error_text(ERROR_FILE_NOT_FOUND));
    // Here the program exists and only the folder it should start in is missing. Either of two
    // system errors is accepted for that.
    const auto missing_folder =
        platform::ChildProcess::start(platform::path_to_utf8(program), {}, folder + "\\缺少");
    EXPECT_FALSE(missing_folder.process);
    EXPECT_TRUE(missing_folder.error == platform::windows::error_text(ERROR_DIRECTORY) ||
                missing_folder.error == platform::windows::error_text(ERROR_PATH_NOT_FOUND))
        << missing_folder.error;
}

TEST(WindowsChildProcess, AProcessTakenByItsIdTellsItsRealExitCode) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, {"linger_ms=-1"});
    auto started = platform::ChildProcess::start(platform::path_to_utf8(program), {},
                                                 platform::path_to_utf8(temp.path()));
    ASSERT_TRUE(started.process) << started.error;
    // A second object for the same process, made from nothing but its id. The process is ended
    // through this one, and both must then report code 1.
    auto opened = platform::ChildProcess::open(started.process->id());
    ASSERT_TRUE(opened.process) << opened.error;

    EXPECT_EQ(opened.process->kill(), std::nullopt);
    const auto waited = opened.process->wait_for(30s);
    EXPECT_EQ(waited.outcome, Outcome::Ended);
    EXPECT_EQ(waited.exit_code, 1);
    EXPECT_EQ(started.process->poll(), 1);
}

// The game reads its cluster folder from its own command line, in quotes;
// the C runtime must still see one argument.
TEST(WindowsChildProcess, APreQuotedFolderWithSpacesArrivesAsOneArgument) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program);
    // The folder does not end in a backslash, which matters inside quotes: the C runtime reads a
    // backslash before a closing quote as an escaped quote.
    const std::string folder = platform::path_to_utf8(temp.path()) + "\\with spaces\\cluster";

    // The quotes sit in the middle of the argument, after the equals sign. They have to reach the
    // command line unescaped, so that the C runtime removes them and keeps the spaces.
    auto started = platform::ChildProcess::start(
        platform::path_to_utf8(program),
        {"-clusterid=abc", "-ClusterDirOverride=\"" + folder + "\"", "-NoTransferFromFiltering"},
        platform::path_to_utf8(temp.path()));
    ASSERT_TRUE(started.process) << started.error;
    // The record is read without further waiting, so the program must have ended first.
    ASSERT_EQ(started.process->wait_for(30s).outcome, Outcome::Ended);
    const auto runs = plain_fake::runs(program);
    ASSERT_EQ(runs.size(), 1u);
    // The same three arguments come back, the middle one without its quotes.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-clusterid=abc", "-ClusterDirOverride=" + folder,
                                                      "-NoTransferFromFiltering"}));
}

TEST(WindowsChildProcess, OpeningAMissingIdGivesTheSystemsOwnText) {
    EXPECT_EQ(platform::ChildProcess::open(2147483644).error, platform::windows::error_text(ERROR_INVALID_PARAMETER));
}

}  // namespace
