#pragma once

#include <thread>

// The tool's entry: resolves the application directory, builds the program
// (its server, then the window over it) and runs the event loop until the
// window is closed.
int run_quorvane(int argc, char** argv);

// What the window needs before its first paint that takes no window to make:
// the option catalogues, which the servers and the settings pages read. Made
// before the application object, on a thread of its own, they are ready by the
// time they are asked for, while the other processor core would be idle.
// Whoever asks for them earlier waits for them.
class StartUpWork {
public:
    StartUpWork();
    ~StartUpWork();
    StartUpWork(const StartUpWork&) = delete;
    StartUpWork& operator=(const StartUpWork&) = delete;

private:
    std::thread thread_;
};
