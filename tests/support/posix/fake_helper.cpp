#include <spawn.h>

#include "support/fake_program_behaviour.h"

extern char** environ;

namespace fake {

// posix_spawn hands the standard streams down and keeps the process group,
// as a real program's helper would.
void start_helper(const std::string& self) {
    std::string program = self;
    std::string argument = HELPER_ARGUMENT;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
}

std::string raw_command_line() { return {}; }

}  // namespace fake
