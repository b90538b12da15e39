#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <optional>

#include "core/app/path_table.h"

// Whether steamcmd offers a newer server build than the installed one: the
// installed build id comes from the manifest steamcmd wrote at the install,
// the newest public one from what steamcmd prints about the app.

struct InstalledBuild {
    std::optional<QString> build_id;  // nothing when there is no manifest (server not installed) or on error
    QString error;                    // Chinese; empty when read or when the manifest is missing
};

// Reads <server>/steamapps/appmanifest_2430930.acf. Quick; fine on any thread.
InstalledBuild read_installed_build(const PathTable& paths);

struct UpdateCheckResult {
    std::optional<QString> installed;  // nothing: not installed
    QString newest;                    // the newest public build id, on success
    // The public build's download in bytes, when steamcmd named it (even when the check failed).
    std::optional<qint64> download_size;
    // The reason in Chinese, empty on success, e.g. "steamcmd 在 180 秒内未结束".
    QString error;
    bool ok() const { return error.isEmpty(); }
    bool update_available() const { return ok() && installed && *installed != newest; }
};

// The arguments after the program: +login anonymous +app_info_update 1 +app_info_print 2430930 +quit
QStringList update_check_arguments();

inline constexpr std::chrono::milliseconds UPDATE_CHECK_TIME_LIMIT{180'000};

// The whole check, blocking: call it off the UI thread. Reads the manifest,
// removes steamcmd's cached appcache/appinfo.vdf (steamcmd otherwise may print
// stale information; a cache that exists but cannot be removed fails the check
// with its reason), runs steamcmd captured with `time_limit`, and reads the
// newest public build id from its output.
//
// A build id read from the output counts even when steamcmd then failed or
// was killed at the limit: it often ends badly after printing in full, and
// the block is only read when it is complete. Without one, the time-out, then
// a non-zero exit code, then why the output could not be read is reported.
//
// Setting `cancel` ends a running steamcmd within a moment (the tool is
// closing); the check then fails with "检查已取消".
UpdateCheckResult check_for_update(const PathTable& paths,
                                   std::chrono::milliseconds time_limit = UPDATE_CHECK_TIME_LIMIT,
                                   const std::atomic<bool>* cancel = nullptr);
