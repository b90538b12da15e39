#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/posix/error_text.h"

extern char** environ;

namespace platform {

struct ChildProcess::State {
    pid_t pid = 0;
    // Guards reaping: once a child is reaped its id may be given to another
    // process, so no signal may be sent after that.
    std::mutex mutex;
    std::optional<int> exit_code;

    // Collects the child's end if it has come. The caller holds the mutex.
    void reap() {
        if (exit_code) return;
        int status = 0;
        pid_t result;
        do {
            result = waitpid(pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == pid) {
            if (WIFEXITED(status))
                exit_code = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                exit_code = 128 + WTERMSIG(status);
        } else if (result < 0) {
            // Reaped by someone else: it has ended, how is no longer known.
            exit_code = -1;
        }
    }

    std::optional<std::string> signal(int number) {
        std::lock_guard lock(mutex);
        reap();
        if (exit_code) return std::nullopt;
        if (::kill(pid, number) != 0) return posix::error_text(errno);
        return std::nullopt;
    }
};

namespace {

// posix_spawn's C structures, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

ChildProcess::StartResult ChildProcess::start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              const std::string& working_dir) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    // A session of its own keeps the program alive when the tool's terminal
    // or the tool goes away. It starts with no signal blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Like a Windows child without inherited handles: only the standard streams.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());

    pid_t pid = 0;
    // posix_spawn reports a failed chdir or exec itself, so the caller gets
    // the reason instead of a child that exits at once.
    const int error =
        posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) return {nullptr, posix::error_text(error)};

    auto state = std::make_unique<State>();
    state->pid = pid;
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state))), {}};
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() {
    std::lock_guard lock(state_->mutex);
    state_->reap();
    if (state_->exit_code) return;
    // The program outlives this object; someone still has to collect its end.
    std::thread([pid = state_->pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::int64_t ChildProcess::id() const { return state_->pid; }

std::optional<int> ChildProcess::poll() {
    std::lock_guard lock(state_->mutex);
    state_->reap();
    return state_->exit_code;
}

std::optional<std::string> ChildProcess::terminate() { return state_->signal(SIGTERM); }

std::optional<std::string> ChildProcess::kill() { return state_->signal(SIGKILL); }

ChildProcess::WaitResult ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    // Short naps instead of a blocking waitpid, so the mutex is never held
    // while waiting and poll() on another thread answers at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto code = poll()) return {WaitResult::Outcome::Ended, *code, {}};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {WaitResult::Outcome::TimedOut, 0, {}};
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
    }
}

}  // namespace platform
