#pragma once

#include <QString>
#include <cstdint>

// The summed length of every file below the folder `path`: links to files
// count with their target's length, links to folders are not entered, and
// folders that cannot be listed and files that vanish or cannot be queried
// are passed over. 0 when nothing exists at `path`.
//
// The walk can take long on a server install; call it off the UI thread.
std::uint64_t get_folder_size(const QString& path);
