// Stand-in for the server, steamcmd, certutil and the text editor in tests.
// It records how it was started and behaves as its behaviour file says; the
// keys are listed in fake_program_behaviour.h.
#include <cstring>

#include "fake_program_behaviour.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], fake::HELPER_ARGUMENT) == 0) fake::wait_until_killed();
    const fake::Start start = fake::prepare(argc, argv);
    fake::announce(start);
    return fake::linger_and_finish(start);
}
