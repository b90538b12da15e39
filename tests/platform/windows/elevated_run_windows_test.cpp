/*
 * Checks running a program with raised rights on Windows, using a fake one that records its
 * arguments and its raw command line. The parameters are handed over as one ready-made string, so
 * both the split arguments and the unsplit text are compared.
 */
#include <gtest/gtest.h>

#include "platform/elevated_run.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

using Outcome = platform::ElevatedRun::Outcome;

// The prompt itself cannot be answered from a test (Wine grants it
// silently); what comes after it can: the program's command line and its
// exit code.
TEST(ElevatedRunWindows, RunsTheProgramWithTheParametersAsGivenAndHandsBackItsExitCode) {
    ASSERT_TRUE(platform::elevation_available());
    const plain_fake::TempFolder folder;
    const auto program = folder / plain_fake::program_file_name("网络 工具");
    plain_fake::install(program, {"exit_code=3"});
    // The quotes are part of the string. They hold the name together as one argument, so the
    // program sees four arguments and no quotes.
    const std::string parameters = "add rule name=\"Quorvane 方舟 一号 UDP 7777\" localport=7777";

    const auto run = platform::run_elevated(platform::path_to_utf8(program), parameters);
    ASSERT_EQ(run.outcome, Outcome::Ended) << run.error;
    EXPECT_EQ(run.exit_code, 3);
    const auto runs = plain_fake::runs(program);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args,
              (std::vector<std::string>{"add", "rule", "name=Quorvane 方舟 一号 UDP 7777", "localport=7777"}));
    const std::string& line = runs[0].command_line;
    // Guards the subtraction below, which would wrap around for a shorter line.
    ASSERT_GE(line.size(), parameters.size());
    // Only the end of the line is compared, since the program's own name comes before the
    // parameters.
    EXPECT_EQ(line.substr(line.size() - parameters.size()), parameters) << line;
    plain_fake::remove(program);
}

TEST(ElevatedRunWindows, AProgramThatIsNotThereFailsWithTheSystemsReason) {
    const plain_fake::TempFolder folder;
    const auto run = platform::run_elevated(platform::path_to_utf8(folder / "netsh.exe"), "advfirewall");
    EXPECT_EQ(run.outcome, Outcome::Failed);
    EXPECT_FALSE(run.error.empty());
}

}  // namespace
