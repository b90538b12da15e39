#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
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

// The same in two steps (platform::PreparedFile), for files that must change
// in a given order while their flushes to the disk overlap: the new file is
// written and flushed beside `path` now, on any thread, and put in its place
// by commit_file_replacement(); dropped before that, it is removed.
struct PreparedFileReplacement {
    std::optional<platform::PreparedFile> file;  // when `failure` is empty
    std::optional<FileWriteFailure> failure;
};
PreparedFileReplacement prepare_file_replacement(const QString& path, const QByteArray& bytes);
// The same with the bytes handed over in pieces, in order: `bytes` is called
// once, with the function that takes each piece. The file is never whole in memory.
using FileBytesSource = std::function<void(const std::function<void(QByteArrayView)>& write)>;
PreparedFileReplacement prepare_file_replacement(const QString& path, const FileBytesSource& bytes);
std::optional<FileWriteFailure> commit_file_replacement(PreparedFileReplacement& prepared);
