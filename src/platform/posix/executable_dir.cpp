/*
 * Finds the running program through the /proc/self/exe link; if that cannot be read, both
 * functions return an empty string.
 */
#include "platform/executable_dir.h"

#include <filesystem>

namespace platform {

std::string executable_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string executable_dir() {
    return std::filesystem::path(executable_path()).parent_path().string();
}

}  // namespace platform
