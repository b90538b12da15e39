#pragma once

#include <string>

namespace platform {

// Absolute path (UTF-8) of the running executable.
std::string executable_path();

// Absolute path (UTF-8) of the folder that holds it.
std::string executable_dir();

}  // namespace platform
