/*
 * Checks that a system program is given by its bare name here and left to the PATH search when
 * run. A fake certutil placed first on PATH records the arguments that reach it.
 */
#include "platform/system_program.h"

#include <gtest/gtest.h>

#include "platform/captured_run.h"
#include "platform/fake_tool_on_path.h"

namespace {

TEST(SystemProgramPosix, IsFoundAlongPath) {
    const FakeToolOnPath certutil("certutil", {});
    EXPECT_EQ(platform::system_program("certutil"), "certutil");
    const auto run = platform::run_captured(platform::system_program("certutil"), {"-addstore"});
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(certutil.recorded_arguments(), std::vector<std::vector<std::string>>{{"-addstore"}});
}

// Nothing to look in for Windows' runtime libraries here.
TEST(SystemProgramPosix, ThereIsNoSystemFolder) { EXPECT_EQ(platform::system_folder(), ""); }

}  // namespace
