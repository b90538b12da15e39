// Stand-in for the server, steamcmd, certutil and the text editor in tests.
// It records how it was started and behaves as its behaviour file says; the
// keys are listed in fake_program_behaviour.h.
#include "fake_program_behaviour.h"

int main(int argc, char** argv) {
    const fake::Start start = fake::prepare(argc, argv);
    fake::announce(start);
    return fake::linger_and_finish(start);
}
