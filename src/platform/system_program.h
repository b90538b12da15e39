#pragma once

#include <string>

namespace platform {

// How to start `name` (without an extension, e.g. "certutil"), a program that
// comes with the system. On Windows: the full path of `name`.exe in the system
// folder, so that no program of that name in the tool's own folder, the
// current folder or along PATH is started in its place. Elsewhere: `name` as
// it is, for the program search along PATH.
std::string system_program(const std::string& name);

}  // namespace platform
