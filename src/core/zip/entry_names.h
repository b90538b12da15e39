#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Whether writing an entry of this name below a folder reaches only a file or
// folder of that folder, on Windows as on POSIX. Refused: a ".." or "." or
// empty part, a leading '/', a backslash, a drive letter or any ':' (an NTFS
// stream), a character Windows refuses in names or a control character, a
// part ending in '.' or ' ' (Windows drops them), a device name (CON, NUL,
// COM1, ...).
bool is_safe_entry_name(const QString& name);

// The name as an operator reads it, control characters written as \0, \x1f.
QString shown_entry_name(const QByteArray& utf8_name);

// The names in the zip's central directory exactly as stored. libzip hands
// out a NUL inside a name as a space, so only the stored bytes tell that a
// name held one. Nothing when the directory cannot be found or read.
std::optional<std::vector<QByteArray>> stored_entry_names(const QString& zip_path);
