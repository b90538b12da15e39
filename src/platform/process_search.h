#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Ids of the running processes whose executable file is `executable` (a UTF-8
// path), whoever started them, this process excepted, in no particular order.
// Windows reads each process's image path from the process list; Linux reads
// /proc/*/exe (a program whose file was replaced while it ran still counts).
// Processes whose image cannot be read (another account's) are passed over.
std::vector<std::int64_t> find_processes(const std::string& executable);

// Whether two paths that differ only in letter case name the same file here.
bool file_names_ignore_case();

}  // namespace platform
