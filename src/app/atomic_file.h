#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writes `bytes` to a temporary file beside `path` and then replaces `path`
// with it, so a failure part-way leaves the old file whole. The folder is
// never created. Returns the system's description of a failure.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes);
