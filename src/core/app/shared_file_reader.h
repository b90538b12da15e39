#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/shared_read_file.h"

// Reads a file that another program writes, renames or deletes while it is
// read (steamcmd's manifest and console log, the server's log) without
// making that program's rename or deletion fail, as far as the system
// allows; see platform::SharedReadFile. Reads name their offset, so one open
// file serves several reads; keep it open no longer than they take.
class SharedFileReader {
public:
    struct OpenFailure {
        bool missing = false;  // nothing at the path
        QString description;   // the system's own text
    };

    std::optional<OpenFailure> open(const QString& path);

    // The file's length now; -1 when it cannot be asked.
    qint64 size() const;
    // Up to `max_bytes` from `offset`, fewer at the file's end; empty past it
    // or on a failure.
    QByteArray read_at(qint64 offset, qint64 max_bytes) const;

private:
    platform::SharedReadFile file_;
};
