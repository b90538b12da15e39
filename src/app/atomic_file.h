#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/file_write.h"

// Writes `bytes` to a temporary file beside `path` and then replaces `path`
// with it, so a failure part-way leaves the old file whole. The folder is
// never created. Returns the system's description of a failure.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes);

// The same replacement, done by the platform layer so that a failure also
// tells its kind (another program holds the file, the disk is full, ...).
// Also keeps the old file's permissions and writes through a symbolic link.
struct FileWriteFailure {
    platform::FileErrorKind kind;
    QString description;  // the system's own text
};
std::optional<FileWriteFailure> replace_file_atomically(const QString& path, const QByteArray& bytes);
