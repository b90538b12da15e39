#include <gtest/gtest.h>

#include "platform/elevated_run.h"
#include "support/plain_fake_program.h"

namespace {

// No system prompt for an administrator's rights here: nothing is started.
TEST(ElevatedRunPosix, IsNotAvailableAndStartsNothing) {
    EXPECT_FALSE(platform::elevation_available());
    const plain_fake::TempFolder folder;
    const auto program = folder / "netsh";
    plain_fake::install(program);
    const auto run = platform::run_elevated(program.string(), "advfirewall");
    EXPECT_EQ(run.outcome, platform::ElevatedRun::Outcome::NotAvailable);
    EXPECT_TRUE(plain_fake::runs(program).empty());
}

}  // namespace
