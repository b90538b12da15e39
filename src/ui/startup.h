#pragma once

// The tool's entry: resolves the application directory, builds the program
// (its server, then the window over it) and runs the event loop until the
// window is closed.
int run_quorvane(int argc, char** argv);
