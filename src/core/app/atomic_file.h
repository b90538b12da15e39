#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/file_write.h"

// Every file the tool writes goes through here: `bytes` go to a new file
// beside `path`, which then replaces it, so a failure part-way leaves the old
// file whole. The folder is never created. The old file's permissions are
// kept and a symbolic link is written through.

// A failure also tells its kind (another program holds the file, the disk is full, ...).
struct FileWriteFailure {
    platform::FileErrorKind kind;
    QString description;  // the system's own text
};
std::optional<FileWriteFailure> replace_file_atomically(const QString& path, const QByteArray& bytes);

// The same, for callers that only show the system's description of a failure.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes);
