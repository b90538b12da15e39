/*
 * Hands the path, as UTF-8 text, to the platform's folder walk.
 */
#include "core/monitor/folder_size.h"

#include "platform/folder_size.h"

std::uint64_t get_folder_size(const QString& path) { return platform::folder_size(path.toStdString()); }
