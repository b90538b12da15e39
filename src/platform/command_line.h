#pragma once

#include <string>
#include <vector>

namespace platform {

// The running program's own arguments after the program name, in UTF-8
// (on Windows taken from the wide command line, not the ANSI argv).
std::vector<std::string> own_arguments(int argc, char** argv);

}  // namespace platform
