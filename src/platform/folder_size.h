#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The summed length of every file below the folder at `utf8_path`. A link to
// a file counts with its target's length (once per link, so a file reached
// by several names counts once for each); a link to a folder (on Windows any
// name-surrogate reparse point: symbolic link, junction, mount point) is not
// entered. Folders that cannot be listed and files that vanish or cannot be
// queried during the walk are passed over. 0 when no folder is at the path.
//
// One system call per file at most: POSIX reads each file's length relative
// to its open folder and skips it for folders; Windows takes the length from
// the folder listing itself and opens only links to files.
std::uint64_t folder_size(const std::string& utf8_path);

}  // namespace platform
