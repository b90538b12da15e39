#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CapturedRun {
    bool started = false;
    std::string error;            // the system's description, when it could not be started
    int exit_code = -1;           // when started; a POSIX death by signal N gives 128 + N
    bool timed_out = false;       // ended by the time limit; exit_code is then the kill's
    bool stopped = false;         // ended because `stop` was set; the same
    std::string standard_output;  // UTF-8; on a time-out, what was written until then
    std::string error_output;     // UTF-8; the same
};

// Runs `program` (a path, started as it is, with its extension on Windows; or
// a bare name, found by the system's program search) with `arguments`
// handed over as they are (no command interpreter), without a window and with
// an empty standard input; waits for its end and captures both output
// streams. On Windows the output, written in the system's ANSI code page, is
// decoded to UTF-8.
//
// Without `time_limit` the wait has no end. With one, the program counts as
// ended once it has exited and both streams are closed; when that has not
// happened within the limit, the program and the processes it started are
// killed (POSIX: its process group; Windows: its job object), `timed_out` is
// set, and the call returns soon after: output streams still held open by a
// process that escaped the kill are read for a short moment only.
//
// `stop`, when given, is looked at every STOP_POLL: once it is set, the run
// is killed the same way and `stopped` is set. It lets a caller that goes
// away (the tool closing) end a run another thread waits for.
inline constexpr std::chrono::milliseconds STOP_POLL{100};
CapturedRun run_captured(std::string_view program, const std::vector<std::string>& arguments,
                         std::optional<std::chrono::milliseconds> time_limit = std::nullopt,
                         const std::atomic<bool>* stop = nullptr);

}  // namespace platform
