#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "core/app/free_space.h"
#include "core/app/path_table.h"

// Whether the drive of the server's install has room for steamcmd's work,
// and whether the install lies where steamcmd is known to fail.

// What an install is taken to need while its size is not known.
inline constexpr qint64 UNKNOWN_INSTALL_BYTES = 20LL * 1024 * 1024 * 1024;

// `path` itself when it exists, else its nearest existing parent folder;
// empty when none exists.
QString nearest_existing_folder(const QString& path);

// "磁盘空间不足：需要 20.0 GB，可用 3.4 GB" when the free space on the
// drive of the install is below the need: the build's size (`build_bytes`,
// UNKNOWN_INSTALL_BYTES when unknown) less what the install occupies now,
// never below 0. Nothing when there is room or the free space is not known.
// Walks the install: call it off the UI thread.
std::optional<QString> install_space_refusal(const PathTable& paths, std::optional<qint64> build_bytes,
                                             const FreeSpaceProbe& free_space);

// Whether `path` lies in a folder synced by OneDrive: a part of it whose name
// begins with "OneDrive", or below one of `onedrive_folders`.
bool in_onedrive_folder(const QString& path, const QStringList& onedrive_folders);
// The folders that the OneDrive, OneDriveConsumer and OneDriveCommercial
// environment variables name.
QStringList onedrive_folders_from_environment();
