#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "core/app/path_table.h"

// World backups: one zip file of the server's SavedArks folder (every map and
// subfolder, under "SavedArks/" in the zip) and the server's two INI copies
// (under "Config/"), in <app_dir>/backups, named
// "{yyyyMMdd-HHmmss}_{kind}.zip" (a second one of the same second and kind
// gets "-2", "-3", ... before ".zip").
//
// Everything here blocks and reads or writes whole folders: call it off the
// UI thread. Progress is reported on the calling thread; `cancel`, when set
// from another thread (the tool closing), ends the work soon and leaves
// nothing half-made behind.

enum class BackupKind { Manual, Schedule, Update, Restore };

// "manual", "schedule", "update", "restore": the kind in file names.
QString backup_kind_id(BackupKind kind);
// "手动", "定时", "更新前", "恢复前": the kind as the operator reads it.
QString backup_kind_text(BackupKind kind);

// Called with the bytes done so far and the bytes in all (either may be 0).
using BackupProgress = std::function<void(qint64 done, qint64 total)>;

struct BackupResult {
    QString file_path;  // the finished zip, on success
    qint64 size = 0;    // its size in bytes, on success
    QString error;      // Chinese, names the file at fault; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Writes the backup of `kind` taken at `when` (local time, for the name).
// The zip is written under a temporary name beside its final one and renamed
// when complete, so a failed or cancelled backup leaves no zip that looks
// whole (and no temporary file). Zip64, deflate at a fast level, streamed:
// no file is held in memory whole. Paths inside are relative, with '/'.
// A file that changes while it is read is read again; one that cannot be
// read fails the backup with its name.
BackupResult create_backup(const PathTable& paths, BackupKind kind, const QDateTime& when,
                           const BackupProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

struct BackupEntry {
    QString file_path;
    QString file_name;
    QDateTime time;  // local, from the name
    BackupKind kind = BackupKind::Manual;
    qint64 size = 0;
};

// The backups in `backups_dir`, newest first (by the time in the name, then
// the number after it, then the name). Files whose names do not have the
// form above are not backups and are left out, as are temporary files of
// backups under way.
std::vector<BackupEntry> list_backups(const QString& backups_dir);

struct PruneResult {
    QStringList deleted;  // file names
    QString error;        // Chinese; empty when every file to delete was deleted
};
// What a prune must leave whatever its age.
struct PruneSpare {
    // The backup a restore is reading or has just read.
    QString file_path;
    // Backups the operator made by hand are pruned only after another one made
    // by hand: automatic backups (a failing update makes one every hour) must
    // not push them out.
    bool manual_backups = false;
};

// Deletes the oldest backups beyond the newest `keep`, passing over what
// `spare` names; 0 keeps all.
PruneResult prune_backups(const QString& backups_dir, int keep, const PruneSpare& spare = {});

struct RestoreResult {
    QString error;  // Chinese; empty on success
    // On success, the folder where the old saves stayed because removing them
    // failed (the new ones are in place all the same); empty when they are gone.
    QString old_saves_left;
    // On failure, false when the saves are no longer where they were (the
    // error says where they are).
    bool saves_in_place = true;
    bool ok() const { return error.isEmpty(); }
};

// Why `zip_path` cannot be restored: not a readable zip, a damaged one (every
// entry's data is checked), one without saves, or one holding an entry whose
// name has "..", is absolute or has a drive letter (see core/backup/entry_place.h for
// every name refused). Nothing when it can.
std::optional<QString> restore_problem(const QString& zip_path, const std::atomic<bool>* cancel = nullptr);

// Puts the SavedArks of `zip_path` in place of the server's: checks the zip
// as restore_problem() does (the names first, each entry's data as it is
// extracted), extracts it into a new folder beside SavedArks, then swaps the folders by renaming. A failure or cancel at any point leaves
// the current saves whole where they were. The INI copies in the zip are not
// restored (but checked). The old saves are removed once the new ones are in
// place and on the disk.
RestoreResult restore_backup(const PathTable& paths, const QString& zip_path, const BackupProgress& progress = {},
                             const std::atomic<bool>* cancel = nullptr);
