#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CapturedRun {
    bool started = false;
    std::string error;            // the system's description, when it could not be started
    int exit_code = -1;           // when started; a POSIX death by signal N gives 128 + N
    std::string standard_output;  // UTF-8
    std::string error_output;     // UTF-8
};

// Runs `program` (a path, started as it is, with its extension on Windows; or
// a bare name, found by the system's program search) with `arguments`
// handed over as they are (no command interpreter), without a window and with
// an empty standard input; waits for its end, without a time limit, and
// captures both output streams. On Windows the output, written in the
// system's ANSI code page, is decoded to UTF-8.
CapturedRun run_captured(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace platform
