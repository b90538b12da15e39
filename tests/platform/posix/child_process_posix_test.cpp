#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_process.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = platform::ChildProcess::WaitResult::Outcome;

std::unique_ptr<platform::ChildProcess> start_fake(const plain_fake::TempFolder& temp,
                                                   const std::vector<std::string>& behaviour) {
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, behaviour);
    auto started = platform::ChildProcess::start(platform::path_to_utf8(program), {},
                                                 platform::path_to_utf8(temp.path()));
    EXPECT_TRUE(started.process) << started.error;
    // Its signal handling is in place once it has recorded its start.
    plain_fake::wait_for_runs(program);
    return std::move(started.process);
}

TEST(PosixChildProcess, RunsInASessionOfItsOwn) {
    plain_fake::TempFolder temp;
    auto child = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(child);
    const pid_t pid = static_cast<pid_t>(child->id());
    EXPECT_EQ(getsid(pid), pid);
    EXPECT_NE(getsid(pid), getsid(0));
    child->kill();
    child->wait_for(30s);
}

TEST(PosixChildProcess, TerminateSendsSigtermAndKillSendsSigkill) {
    plain_fake::TempFolder temp;
    auto polite = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(polite);
    EXPECT_EQ(polite->terminate(), std::nullopt);
    const auto ended = polite->wait_for(30s);
    EXPECT_EQ(ended.outcome, Outcome::Ended);
    EXPECT_EQ(ended.exit_code, 128 + SIGTERM);

    plain_fake::TempFolder other;
    auto stubborn = start_fake(other, {"linger_ms=-1", "ignore_term=1"});
    ASSERT_TRUE(stubborn);
    EXPECT_EQ(stubborn->terminate(), std::nullopt);
    EXPECT_EQ(stubborn->wait_for(300ms).outcome, Outcome::TimedOut);
    EXPECT_EQ(stubborn->kill(), std::nullopt);
    const auto killed = stubborn->wait_for(30s);
    EXPECT_EQ(killed.outcome, Outcome::Ended);
    EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
}

TEST(PosixChildProcess, AnEndedChildIsReaped) {
    plain_fake::TempFolder temp;
    auto child = start_fake(temp, {"exit_code=3"});
    ASSERT_TRUE(child);
    ASSERT_EQ(child->wait_for(30s).exit_code, 3);
    EXPECT_EQ(waitpid(static_cast<pid_t>(child->id()), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(PosixChildProcess, OutlivesTheObjectThatStartedIt) {
    plain_fake::TempFolder temp;
    auto child = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(child);
    const pid_t pid = static_cast<pid_t>(child->id());
    child.reset();
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST(PosixChildProcess, StartFailuresAreTheSystemsOwnText) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program);
    const std::string folder = platform::path_to_utf8(temp.path());

    EXPECT_EQ(platform::ChildProcess::start(folder + "/缺少.exe", {}, folder).error, std::strerror(ENOENT));
    EXPECT_EQ(platform::ChildProcess::start(platform::path_to_utf8(program), {}, folder + "/缺少").error,
              std::strerror(ENOENT));
    EXPECT_EQ(platform::ChildProcess::start(folder, {}, folder).error, std::strerror(EACCES));
}

}  // namespace
