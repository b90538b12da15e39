#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/child_process.h"
#include "platform/posix/child_process_state.h"

namespace platform {

// What the watching thread uses. It is shared with the thread rather than
// owned by the watch, so a watch destroyed from inside on_exit (where it
// cannot join its own thread) leaves the thread nothing that dangles.
struct WatchedProcess {
    std::shared_ptr<ChildProcess> process;
    ExitWatch::Handler on_exit;
    int pidfd = -1;  // the process's own, borrowed; it lives as long as `process`
    // A pipe whose write end wakes the thread for cancelling.
    int wake_read = -1;
    int wake_write = -1;
    std::atomic<bool> cancelled = false;

    ~WatchedProcess() {
        if (wake_read >= 0) close(wake_read);
        if (wake_write >= 0) close(wake_write);
    }

    void run() {
        // Without a pidfd or a pipe to sleep on, short naps keep both the
        // process's end and a cancel noticed within milliseconds.
        const bool sleeps_on_process = pidfd >= 0 && wake_read >= 0;
        pollfd entries[2] = {{wake_read, POLLIN, 0}, {pidfd, POLLIN, 0}};
        for (;;) {
            const int woken = ::poll(entries, sleeps_on_process ? 2 : 1, sleeps_on_process ? -1 : 20);
            if (woken < 0 && errno != EINTR) {
                // Nothing to sleep on after all: nap instead.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (cancelled) return;
            if (const auto code = process->poll()) {
                on_exit(*code);
                return;
            }
            if (sleeps_on_process && (entries[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
                // Readable, yet no end recorded: never spin on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
};

struct ExitWatch::Waiter {
    std::shared_ptr<WatchedProcess> watched;
    std::thread thread;
};

ExitWatch::ExitWatch(std::shared_ptr<ChildProcess> process, Handler on_exit) : waiter_(new Waiter) {
    if (!process) return;
    auto watched = std::make_shared<WatchedProcess>();
    watched->pidfd = process->state_->pidfd;
    watched->process = std::move(process);
    watched->on_exit = std::move(on_exit);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        watched->wake_read = fds[0];
        watched->wake_write = fds[1];
    }
    waiter_->watched = watched;
    waiter_->thread = std::thread([watched] { watched->run(); });
}

ExitWatch::~ExitWatch() {
    if (!waiter_->thread.joinable()) return;
    waiter_->watched->cancelled = true;
    if (waiter_->watched->wake_write >= 0) {
        const char wake = 1;
        while (write(waiter_->watched->wake_write, &wake, 1) < 0 && errno == EINTR) {
        }
    }
    // Destroyed by its own on_exit: the call is under way and the thread
    // ends right after it.
    if (waiter_->thread.get_id() == std::this_thread::get_id())
        waiter_->thread.detach();
    else
        waiter_->thread.join();
}

}  // namespace platform
