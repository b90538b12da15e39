#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/app/log.h"
#include "core/app/path_table.h"
#include "core/backup/backup_archive.h"
#include "core/server/operation/step.h"
#include "core/server/steps/save_world_step.h"

// What the steps of backups and restores need of the server and the folder.
struct ArchiveWork {
    PathTable paths;
    // The running server's console and save files; nothing while none runs.
    std::function<std::optional<SaveWorldStep::Target>()> running_server;
    std::chrono::milliseconds save_wait{0};
    // 保留备份数, read when the backup is written.
    std::function<int()> backups_to_keep;
    // Set when the tool closes, so that a zip under way ends soon.
    std::shared_ptr<std::atomic<bool>> cancel;
    // On this thread: how far the zip has come, (0, 0) at its end.
    std::function<void(qint64 done, qint64 total)> progress;
    // A backup was written or deleted, or a restore ended.
    std::function<void()> backups_changed;
};

// A backup of the worlds. A running server saves first, so the backup holds
// the game as it is now; a save that fails still leaves the last autosave to
// keep. The zip is written off this thread; older backups are pruned after
// it (not after the backup before a restore: the restore prunes). Fails with
// "备份失败：…". With `only_with_saves`, a folder without worlds (a server
// never started) has nothing to keep, and the step succeeds at once.
class BackupStep : public Step {
    Q_OBJECT
public:
    BackupStep(Clock& clock, const Log& log, RconClient& rcon, ArchiveWork work, BackupKind kind,
               bool only_with_saves);
    ~BackupStep() override;

    ServerActivity activity() const override;
    ServerActivity busy_with() const override { return ServerActivity::BackingUp; }
    // A crash during the save leaves the last autosave; the zip goes on.
    void process_ended() override;

protected:
    void run() override;

private:
    void write();

    const Log& log_;
    RconClient& rcon_;
    ArchiveWork work_;
    BackupKind kind_;
    bool only_with_saves_;
    std::unique_ptr<SaveWorldStep> save_;
    bool saving_ = false;
};

// Checks the chosen zip whole before anything else happens: a damaged one
// changes nothing, not even the backup of the current saves. Fails with the
// problem found (the restore recipe logs it as "恢复失败：…").
class CheckBackupStep : public Step {
    Q_OBJECT
public:
    CheckBackupStep(Clock& clock, const Log& log, ArchiveWork work, QString zip_path);

protected:
    void run() override;

private:
    const Log& log_;
    ArchiveWork work_;
    QString zip_path_;
};

// Puts the zip's worlds in place of the server's, then prunes the backups
// (never the zip it read). Says how it went in the log and in a box.
class RestoreBackupStep : public Step {
    Q_OBJECT
public:
    RestoreBackupStep(Clock& clock, const Log& log, ArchiveWork work, QString zip_path);

    // Once the saves are in place, or left as they were, the server is
    // stopped: the box that says how it went shows over that.
    ServerActivity activity() const override;

protected:
    void run() override;

private:
    const Log& log_;
    ArchiveWork work_;
    QString zip_path_;
    bool finished_ = false;
};

// The backups beyond 保留备份数 are deleted, the log names each.
void prune_old_backups(const Log& log, const ArchiveWork& work, const PruneSpare& spare);
