#include "platform/captured_run.h"
#include "platform/captured_run_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/posix/error_text.h"

extern char** environ;

namespace platform {
namespace {

using captured::Clock;
using captured::Deadline;
using captured::StopWatch;

// How long output is still read after a kill: a process outside the killed
// group may hold the streams open for good.
constexpr std::chrono::milliseconds READ_AFTER_KILL{500};

class Pipe {
public:
    Pipe() { ok_ = pipe2(fds_, O_CLOEXEC) == 0; }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return ok_; }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

CapturedRun failure(int code) {
    CapturedRun run;
    run.error = posix::error_text(code);
    return run;
}

// poll()'s wait for `deadline`: -1 without one.
int milliseconds_until(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Reads both pipes together, so a child that fills one of them while we
// wait on the other cannot stall. Reading may stop at a deadline and go on
// later.
class OutputReader {
public:
    OutputReader(Pipe& out, Pipe& err, CapturedRun& run)
        : fds_{{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}},
          targets_{&run.standard_output, &run.error_output} {}

    // True once both streams have ended; false when the deadline came first.
    bool read_until(const Deadline& deadline) {
        while (open_count_ > 0) {
            if (deadline && Clock::now() >= *deadline) return false;
            const int ready = poll(fds_, 2, milliseconds_until(deadline));
            if (ready < 0 && errno != EINTR) return true;  // nothing more can be read
            if (ready > 0) read_ready();
        }
        return true;
    }

private:
    void read_ready() {
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds_[i].fd < 0 || fds_[i].revents == 0) continue;
            const ssize_t n = read(fds_[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                fds_[i].fd = -1;
                --open_count_;
                continue;
            }
            targets_[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }

    pollfd fds_[2];
    std::string* targets_[2];
    int open_count_ = 2;
};

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The child's exit code once it has ended (-1 when it cannot be waited for);
// nothing when the deadline came first. A child that closed its streams is
// usually gone already, so short naps do for the rare one that keeps running.
std::optional<int> wait_until(pid_t pid, const Deadline& deadline) {
    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(pid, &status, deadline ? WNOHANG : 0);
        if (waited == pid) return exit_code_of(status);
        if (waited < 0 && errno != EINTR) return -1;
        if (waited == 0) {
            if (Clock::now() >= *deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace

CapturedRun run_captured(std::string_view program, const std::vector<std::string>& arguments,
                         std::optional<std::chrono::milliseconds> time_limit, const std::atomic<bool>* stop) {
    const Deadline deadline = time_limit ? Deadline(Clock::now() + *time_limit) : std::nullopt;
    Pipe out, err;
    if (!out.ok() || !err.ok()) return failure(errno);

    const std::string name(program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
    // A run that may be killed gets a process group of its own, so the kill
    // also reaches the helpers it started, which may hold its streams.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const bool killable = time_limit || stop;
    if (killable) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return failure(spawned);

    out.close_write();
    err.close_write();
    CapturedRun run;
    run.started = true;
    OutputReader reader(out, err, run);
    const StopWatch watch{deadline, stop};
    bool streams_ended = false;
    std::optional<int> exit_code;
    while (!watch.stopped()) {
        const Deadline until = watch.next_look();
        if (!streams_ended) streams_ended = reader.read_until(until);
        if (streams_ended) exit_code = wait_until(pid, until);
        if (exit_code || watch.past_deadline()) break;
    }
    if (!exit_code) {
        run.stopped = watch.stopped();
        run.timed_out = !run.stopped;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);  // in case it left its group
        reader.read_until(Clock::now() + READ_AFTER_KILL);
        exit_code = wait_until(pid, std::nullopt);
    }
    run.exit_code = *exit_code;
    return run;
}

}  // namespace platform
