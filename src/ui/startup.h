#pragma once

// The tool's entry: resolves the application directory, builds the main
// window and runs the event loop until the window is closed.
int run_quorvane(int argc, char** argv);
