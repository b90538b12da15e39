/*
 * Tests how child processes behave on POSIX: sessions, signals, reaping, and processes opened by
 * id instead of started. A fake program is installed in a temporary folder, told by its behaviour
 * lines to linger, ignore SIGTERM or exit with a code, and then started. The tests check the
 * result through the ChildProcess object and also through direct system calls such as getsid and
 * waitpid. Exit reports from a watch arrive through an ExitRecorder, which the test waits on.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>

#include "platform/child_process.h"
#include "platform/exit_recorder.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = platform::ChildProcess::WaitResult::Outcome;

// Gives null when the start failed, so callers assert on the pointer before using it. The failure
// is noted with EXPECT because gtest's ASSERT macros need a function that returns void.
std::unique_ptr<platform::ChildProcess> start_fake(const plain_fake::TempFolder& temp,
                                                   const std::vector<std::string>& behaviour) {
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program, behaviour);
    auto started = platform::ChildProcess::start(platform::path_to_utf8(program), {},
                                                 platform::path_to_utf8(temp.path()));
    EXPECT_TRUE(started.process) << started.error;
    // Its signal handling is in place once it has recorded its start.
    plain_fake::wait_for_runs(program);
    // The pointer is a member of a local object, so it is not moved implicitly on return.
    return std::move(started.process);
}

TEST(PosixChildProcess, RunsInASessionOfItsOwn) {
    plain_fake::TempFolder temp;
    auto child = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(child);
    const pid_t pid = static_cast<pid_t>(child->id());
    // A session's id is the process id of its leader, so equality means the child leads its own
    // session.
    EXPECT_EQ(getsid(pid), pid);
    EXPECT_NE(getsid(pid), getsid(0));
    // This fake does not end by itself: it has to be killed, then waited for, before its temporary
    // folder goes.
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
    // A death by signal is reported as a shell does it, 128 plus the signal number: 128 + 15 = 143
    // for SIGTERM.
    EXPECT_EQ(ended.exit_code, 128 + SIGTERM);

    plain_fake::TempFolder other;
    auto stubborn = start_fake(other, {"linger_ms=-1", "ignore_term=1"});
    ASSERT_TRUE(stubborn);
    EXPECT_EQ(stubborn->terminate(), std::nullopt);
    // SIGTERM was sent without an error, yet the child is still running: terminate asks, and kill
    // below forces.
    EXPECT_EQ(stubborn->wait_for(300ms).outcome, Outcome::TimedOut);
    EXPECT_EQ(stubborn->kill(), std::nullopt);
    const auto killed = stubborn->wait_for(30s);
    EXPECT_EQ(killed.outcome, Outcome::Ended);
    // 128 + 9 = 137.
    EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
}

TEST(PosixChildProcess, AnEndedChildIsReaped) {
    plain_fake::TempFolder temp;
    auto child = start_fake(temp, {"exit_code=3"});
    ASSERT_TRUE(child);
    ASSERT_EQ(child->wait_for(30s).exit_code, 3);
    // With WNOHANG, 0 would mean still running and the id itself a zombie collected just now. -1
    // with ECHILD means it was already collected.
    EXPECT_EQ(waitpid(static_cast<pid_t>(child->id()), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(PosixChildProcess, OutlivesTheObjectThatStartedIt) {
    plain_fake::TempFolder temp;
    auto child = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(child);
    const pid_t pid = static_cast<pid_t>(child->id());
    child.reset();
    // Signal 0 delivers nothing and just checks that the process id exists.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST(PosixChildProcess, StartFailuresAreTheSystemsOwnText) {
    plain_fake::TempFolder temp;
    const fs::path program = temp / "fake.exe";
    plain_fake::install(program);
    const std::string folder = platform::path_to_utf8(temp.path());

    // Three failures: a missing program, a missing working folder, and a folder given as the
    // program, which may not be executed.
    EXPECT_EQ(platform::ChildProcess::start(folder + "/缺少.exe", {}, folder).error, std::strerror(ENOENT));
    EXPECT_EQ(platform::ChildProcess::start(platform::path_to_utf8(program), {}, folder + "/缺少").error,
              std::strerror(ENOENT));
    EXPECT_EQ(platform::ChildProcess::start(folder, {}, folder).error, std::strerror(EACCES));
}

// A fake program whose parent is not this process: a shell starts it in the
// background and ends at once, so it is handed to another parent.
std::int64_t start_stranger(const plain_fake::TempFolder& temp) {
    const fs::path program = temp / "陌生 程序.exe";
    const fs::path id_file = temp / "id";
    plain_fake::install(program, {"linger_ms=-1"});
    // The shell receives the program's path as $0 and the id file as $1. Both are quoted because
    // the program's name holds a space, and $! is the id of the background process.
    auto shell = platform::ChildProcess::start("/bin/sh", {"-c", "\"$0\" & echo $! > \"$1\"",
                                                           platform::path_to_utf8(program),
                                                           platform::path_to_utf8(id_file)},
                                               platform::path_to_utf8(temp.path()));
    EXPECT_TRUE(shell.process) << shell.error;
    // 0 stands for failure; the caller requires an id above 0.
    if (!shell.process || shell.process->wait_for(30s).exit_code != 0) return 0;
    plain_fake::wait_for_runs(program);
    std::int64_t id = 0;
    // If the file cannot be read, id stays or becomes 0, which the caller rejects.
    std::ifstream(id_file) >> id;
    return id;
}

TEST(PosixChildProcess, AnOpenedProcessThatIsNotOurChildEndsWithAnUnknownCode) {
    plain_fake::TempFolder temp;
    const std::int64_t id = start_stranger(temp);
    ASSERT_GT(id, 0);
    auto opened = platform::ChildProcess::open(id);
    ASSERT_TRUE(opened.process) << opened.error;
    const std::shared_ptr<platform::ChildProcess> process = std::move(opened.process);
    EXPECT_EQ(process->poll(), std::nullopt);

    ExitRecorder recorder;
    platform::ExitWatch watch(process, recorder.handler());
    EXPECT_EQ(process->terminate(), std::nullopt);
    // Only a parent can collect an exit status, so the end is noticed but the code is not known.
    EXPECT_EQ(recorder.wait_for_report(), std::vector<int>{platform::ChildProcess::UNKNOWN_EXIT_CODE});
    EXPECT_EQ(process->poll(), platform::ChildProcess::UNKNOWN_EXIT_CODE);
    // With no time to wait, this must still report the end that was already seen instead of a
    // timeout.
    const auto waited = process->wait_for(0ms);
    EXPECT_EQ(waited.outcome, Outcome::Ended);
    EXPECT_EQ(waited.exit_code, platform::ChildProcess::UNKNOWN_EXIT_CODE);
    // Killing a process that has already ended is no error.
    EXPECT_EQ(process->kill(), std::nullopt);
}

TEST(PosixChildProcess, TheWatchCollectsTheEndedChild) {
    plain_fake::TempFolder temp;
    const std::shared_ptr<platform::ChildProcess> child = start_fake(temp, {"exit_code=3"});
    ASSERT_TRUE(child);
    ExitRecorder recorder;
    platform::ExitWatch watch(child, recorder.handler());
    // Nothing here polls or waits on the child: the code 3 has to come from the watch.
    EXPECT_EQ(recorder.wait_for_report(), std::vector<int>{3});
    // No zombie is left, and the object knows the code it collected.
    EXPECT_EQ(waitpid(static_cast<pid_t>(child->id()), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(child->poll(), 3);
}

// The object that started a child collects it in the background once it is
// dropped; one that opened the same child must then neither hang nor signal
// an id that may already be another process's.
TEST(PosixChildProcess, AnOpenedChildEndsWhoeverCollectsIt) {
    plain_fake::TempFolder temp;
    auto started = start_fake(temp, {"linger_ms=-1"});
    ASSERT_TRUE(started);
    const pid_t pid = static_cast<pid_t>(started->id());
    // Now two objects stand for the same child: the one that started it and this one, opened by
    // id.
    auto opened = platform::ChildProcess::open(pid);
    ASSERT_TRUE(opened.process) << opened.error;
    const std::shared_ptr<platform::ChildProcess> process = std::move(opened.process);
    started.reset();

    ExitRecorder recorder;
    platform::ExitWatch watch(process, recorder.handler());
    EXPECT_EQ(process->kill(), std::nullopt);
    const auto codes = recorder.wait_for_report();
    ASSERT_EQ(codes.size(), 1u);
    // Which code arrives depends on who collects the child first: 137 if this object does, the
    // unknown code if the background collection does.
    EXPECT_TRUE(codes[0] == 128 + SIGKILL || codes[0] == platform::ChildProcess::UNKNOWN_EXIT_CODE) << codes[0];
    // Once the end is reported, both calls must still succeed, though the process is gone.
    EXPECT_EQ(process->kill(), std::nullopt);
    EXPECT_EQ(process->terminate(), std::nullopt);
}

}  // namespace
