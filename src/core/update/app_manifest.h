#pragma once

#include <QString>

#include <optional>

#include "core/app/path_table.h"

// What steamcmd's manifest of the installed server (appmanifest_2430930.acf)
// says about the install: whether it is complete, and during an update how
// many bytes have come.
struct AppManifest {
    std::optional<qint64> state_flags;
    std::optional<qint64> bytes_to_download;
    std::optional<qint64> bytes_downloaded;
    std::optional<qint64> bytes_to_stage;
    std::optional<qint64> bytes_staged;

    // StateFlags 4 (installed, nothing pending) and every byte downloaded.
    bool complete() const;
    // The downloaded share (staged when there is nothing to download), 0..100;
    // nothing while no byte count is known.
    std::optional<int> download_percent() const;
};

struct AppManifestRead {
    bool exists = false;
    std::optional<AppManifest> manifest;  // nothing when missing or unreadable
};

// Reads the manifest at `path`; quick, fine on any thread. A file that is
// too large or not KeyValues text is read as nothing.
AppManifestRead read_app_manifest(const QString& path);

// The sentence for an install that steamcmd left unfinished.
QString incomplete_install_sentence();

// For a start: the sentence when a manifest exists and says the install is
// not complete. A missing manifest is no reason to refuse (a server copied
// into place has none), nor is one that cannot be read.
std::optional<QString> incomplete_install(const PathTable& paths);

// After an update: only a manifest that says complete counts.
bool install_complete(const PathTable& paths);
