/*
 * Reports elevation as unavailable on this platform; run_elevated ignores its arguments and starts
 * nothing.
 */
#include "platform/elevated_run.h"

namespace platform {

bool elevation_available() { return false; }

ElevatedRun run_elevated(const std::string&, const std::string&) {
    ElevatedRun run;
    run.outcome = ElevatedRun::Outcome::NotAvailable;
    return run;
}

}  // namespace platform
