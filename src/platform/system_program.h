#pragma once

#include <string>

namespace platform {

// How to start `name` (without an extension, e.g. "certutil"), a program that
// comes with the system. On Windows: the full path of `name`.exe in the system
// folder, so that no program of that name in the tool's own folder, the
// current folder or along PATH is started in its place. Elsewhere: `name` as
// it is, for the program search along PATH.
std::string system_program(const std::string& name);

// The system folder (on Windows the one GetSystemDirectory names, where the
// system's programs and shared runtime libraries lie); empty elsewhere,
// where the tool has no use for one.
std::string system_folder();

}  // namespace platform
