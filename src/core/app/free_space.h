#pragma once

#include <QString>

#include <functional>
#include <optional>

// Bytes free for this user on the drive that holds `folder` (an existing
// folder); nothing when the system does not say. May block on a network
// drive: call it off the UI thread.
using FreeSpaceProbe = std::function<std::optional<qint64>(const QString& folder)>;

// The system's answer, through QStorageInfo.
std::optional<qint64> storage_free_space(const QString& folder);
