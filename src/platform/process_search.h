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

// The same for several executables in one pass over the process list: for
// each of `executables`, in their order, the ids find_processes would give.
// A pass costs about as much as one search (on Windows it opens every
// process), so a caller with several programs to look for asks once.
std::vector<std::vector<std::int64_t>> find_processes_of_each(const std::vector<std::string>& executables);

// Whether two paths that differ only in letter case name the same file here.
bool file_names_ignore_case();

}  // namespace platform
