#pragma once

#include <string>

namespace platform {

// Whether this system can run a program with an administrator's rights after
// asking the user (Windows' "run as administrator" prompt). The tool itself
// runs with the user's rights; only such a program gets more.
bool elevation_available();

struct ElevatedRun {
    enum class Outcome {
        Ended,         // the program ran; exit_code is its own
        Cancelled,     // the user refused the prompt
        Failed,        // it could not be started; error says why
        NotAvailable,  // this system has no such prompt
    };
    Outcome outcome = Outcome::Failed;
    int exit_code = 0;
    std::string error;  // the system's description, when Failed
};

// Runs `program` (a full path) elevated, through the system's prompt for that
// program alone, without a window. `parameters` is its command line after the
// program's name, passed as it is: the caller quotes. Waits for the program's
// end, so call it off the UI thread.
ElevatedRun run_elevated(const std::string& program, const std::string& parameters);

}  // namespace platform
