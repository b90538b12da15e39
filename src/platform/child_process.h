#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A program this tool started and does not own: it runs in a console of its
// own on Windows and in a session of its own elsewhere, so it outlives the
// tool. Dropping the object releases the tool's hold on it; it never stops the
// program.
//
// poll(), terminate(), kill() and wait_for() may be called from different
// threads at the same time (a stop waits off the UI thread while the UI
// thread keeps polling).
class ChildProcess {
public:
    struct StartResult {
        std::unique_ptr<ChildProcess> process;  // null when the start failed
        std::string error;                      // then the system's description (UTF-8)
    };

    // Starts `program` (a path; the system's program search is not used) with
    // `arguments` (not including the program) in `working_dir`. All texts are
    // UTF-8. A missing program or folder is reported here, not as an exit code.
    static StartResult start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& working_dir);

    // Takes hold of a running process by its id, whoever started it (this
    // tool in an earlier run, or the operator). Fails, with the system's
    // description, when there is no such process or it cannot be opened.
    static StartResult open(std::int64_t pid);

    // The exit code when the system does not tell it: on POSIX only a
    // process's parent learns its code, so one taken with open() ends with
    // this unless this process started it. Two objects for one child of ours
    // share one end: the first to collect it gets the code, the other this.
    static constexpr int UNKNOWN_EXIT_CODE = INT_MIN;

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::int64_t id() const;

    // The exit code once the program has ended; never waits. A program ended
    // by a signal gives 128 + the signal's number; see UNKNOWN_EXIT_CODE.
    std::optional<int> poll();

    // terminate asks the program to end (SIGTERM; on Windows it is ended at
    // once with exit code 1), kill ends it (SIGKILL; on Windows the same as
    // terminate). Both succeed on a program that has already ended. On failure
    // they return the system's description.
    std::optional<std::string> terminate();
    std::optional<std::string> kill();

    // Asks a console program to end as closing its console window does, so
    // it can shut down in its own way (on Windows a close event to the
    // console it runs in). POSIX has no such request beside terminate(),
    // which is already a polite one: there it does nothing and says so.
    struct ConsoleClose {
        enum class Outcome { Sent, NotAvailable, Failed };
        Outcome outcome = Outcome::NotAvailable;
        std::string error;  // when Failed
    };
    ConsoleClose close_console();

    struct WaitResult {
        enum class Outcome { Ended, TimedOut, Failed };
        Outcome outcome = Outcome::Failed;
        int exit_code = 0;  // when Ended
        std::string error;  // when Failed
    };
    WaitResult wait_for(std::chrono::milliseconds timeout);

private:
    friend class ExitWatch;
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Waits for one process's end on a thread of its own and then calls
// `on_exit` with the exit code, once, on that thread. The wait is not a poll:
// the thread sleeps on the process itself (a pidfd on Linux, the process
// handle on Windows; short naps on a kernel without pidfds), so the end is
// reported within milliseconds. A child of ours is collected by the watch, so
// its poll() afterwards gives the same code. Destroying
// the watch stops the wait; once the destructor has returned, `on_exit` is
// neither running nor called later. Not copyable or movable.
class ExitWatch {
public:
    using Handler = std::function<void(int exit_code)>;
    ExitWatch(std::shared_ptr<ChildProcess> process, Handler on_exit);
    ~ExitWatch();
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;

private:
    struct Waiter;
    std::unique_ptr<Waiter> waiter_;
};

}  // namespace platform
