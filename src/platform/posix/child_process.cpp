#include "platform/child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/posix/child_process_state.h"
#include "platform/posix/error_text.h"

extern char** environ;

namespace platform {
namespace {

int exit_code_of(const siginfo_t& info) {
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// waitid on the process itself when there is a pidfd, so a reused id can
// never make us collect somebody else's child.
int wait_for_child(pid_t pid, int pidfd, siginfo_t& info, int options) {
    int result;
    do {
        info = {};
        result = pidfd >= 0 ? waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, options)
                            : waitid(P_PID, static_cast<id_t>(pid), &info, options);
    } while (result < 0 && errno == EINTR);
    return result;
}

// A pidfd becomes readable when its process has ended.
bool readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeout_ms);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// Ended, but not yet collected by its parent: the state letter after the
// name in /proc/PID/stat (the name may hold parentheses, so the last ')').
bool is_zombie(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    return line[name_end + 2] == 'Z' || line[name_end + 2] == 'X';
}

bool has_ended(pid_t pid, int pidfd) {
    if (pidfd >= 0) return readable(pidfd, 0);
    // An orphan's new parent may take its time (a second or more) to collect it.
    return (::kill(pid, 0) != 0 && errno == ESRCH) || is_zombie(pid);
}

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

ChildProcess::State::~State() {
    if (pidfd >= 0) close(pidfd);
}

int ChildProcess::State::take_hold() {
    siginfo_t info;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // Asking without collecting (WNOWAIT) both tells a child from a
        // stranger and shows whether this kernel can wait on a pidfd at all.
        const bool child = wait_for_child(pid, fd, info, WEXITED | WNOHANG | WNOWAIT) == 0;
        if (child || errno == ECHILD) {
            is_our_child = child;
            pidfd = fd;
            return 0;
        }
        close(fd);
    } else if (errno == ESRCH || errno == EINVAL) {
        return errno;  // no such process, or the id is one of a process's other threads
    }
    // No pidfd to be had (an older kernel, a sandbox, no file descriptors left).
    if (::kill(pid, 0) != 0 && errno == ESRCH) return ESRCH;
    is_our_child = wait_for_child(pid, -1, info, WEXITED | WNOHANG | WNOWAIT) == 0;
    return 0;
}

void ChildProcess::State::update_exit_code() {
    if (exit_code) return;
    if (!is_our_child) {
        if (has_ended(pid, pidfd)) exit_code = UNKNOWN_EXIT_CODE;
        return;
    }
    siginfo_t info;
    if (wait_for_child(pid, pidfd, info, WEXITED | WNOHANG) == 0) {
        if (info.si_pid != 0) exit_code = exit_code_of(info);
    } else if (errno == ECHILD) {
        // Collected through another object for the same process: it has
        // ended, how is no longer known.
        exit_code = UNKNOWN_EXIT_CODE;
    }
}

std::optional<std::string> ChildProcess::State::signal(int number) {
    std::lock_guard lock(mutex);
    update_exit_code();
    if (exit_code) return std::nullopt;
    const long result =
        pidfd >= 0 ? syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0) : ::kill(pid, number);
    // ESRCH: it ended just now, which is what was asked for.
    if (result == 0 || errno == ESRCH) return std::nullopt;
    return posix::error_text(errno);
}

void ChildProcess::State::sleep_towards_end(std::chrono::milliseconds limit) const {
    if (pidfd >= 0 && !readable(pidfd, 0)) {
        readable(pidfd, static_cast<int>(std::min<long long>(limit.count(), INT_MAX)));
        return;
    }
    // Short naps without a pidfd, and also when it is readable while no end
    // was recorded, which would otherwise turn the caller's loop into a busy one.
    std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(10)));
}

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
    state->started_here = true;
    // Nobody else collects our children, so the id is still this child's here
    // even if it has already ended.
    state->take_hold();
    state->is_our_child = true;
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state))), {}};
}

ChildProcess::StartResult ChildProcess::open(std::int64_t pid) {
    // 0 and negative ids name process groups (or every process) to kill().
    if (pid <= 0 || pid > INT_MAX) return {nullptr, posix::error_text(ESRCH)};
    auto state = std::make_unique<State>();
    state->pid = static_cast<pid_t>(pid);
    if (const int error = state->take_hold()) return {nullptr, posix::error_text(error)};
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state))), {}};
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() {
    std::lock_guard lock(state_->mutex);
    state_->update_exit_code();
    // A process only opened here is collected by whoever started it.
    if (state_->exit_code || !state_->started_here) return;
    // The program outlives this object; someone still has to collect its end.
    std::thread([pid = state_->pid, pidfd = std::exchange(state_->pidfd, -1)] {
        siginfo_t info;
        wait_for_child(pid, pidfd, info, WEXITED);
        if (pidfd >= 0) close(pidfd);
    }).detach();
}

std::int64_t ChildProcess::id() const { return state_->pid; }

std::optional<int> ChildProcess::poll() {
    std::lock_guard lock(state_->mutex);
    state_->update_exit_code();
    return state_->exit_code;
}

std::optional<std::string> ChildProcess::terminate() { return state_->signal(SIGTERM); }

ChildProcess::ConsoleClose ChildProcess::close_console() { return {ConsoleClose::Outcome::NotAvailable, {}}; }

std::optional<std::string> ChildProcess::kill() { return state_->signal(SIGKILL); }

ChildProcess::WaitResult ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    // The mutex is never held while waiting, so poll() on another thread
    // answers at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto code = poll()) return {WaitResult::Outcome::Ended, *code, {}};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {WaitResult::Outcome::TimedOut, 0, {}};
        state_->sleep_towards_end(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
}

}  // namespace platform
