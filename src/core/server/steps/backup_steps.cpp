/*
 * Writes, checks and restores zips of the saves, with the file work run in the background and its
 * result handled back in the step. A backup first runs a SaveWorldStep of its own when a server
 * with an RCON password is running, and whatever comes of that save, it goes on to write the zip.
 * Pruning follows a finished backup or restore, and the listeners in ArchiveWork hear of the
 * change after it. Each step keeps its own copy of ArchiveWork, while the log and the RCON client
 * are references that must outlive it.
 */
#include "core/server/steps/backup_steps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "core/app/clock.h"
#include "core/app/run_in_background.h"
#include "core/monitor/format_size.h"

namespace {

// The worker's progress, handed to this thread. It is posted to the
// application object, which outlives every step, and reaches the step only
// while it runs: a zip cancelled by the tool's closing may report once more
// after the step is gone.
BackupProgress progress_relay(Step* step, const ArchiveWork& work) {
    // `report` is a copy of the callback, so the relay can be called from the worker without
    // reading the step; the QPointer is looked at only in the queued call.
    return [step = QPointer<Step>(step), report = work.progress](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [step, report, done, total] {
                if (step && step->running() && report) report(done, total);
            },
            Qt::QueuedConnection);
    };
}

void end_progress(const ArchiveWork& work) {
    if (work.progress) work.progress(0, 0);
}

void tell_backups_changed(const ArchiveWork& work) {
    if (work.backups_changed) work.backups_changed();
}

}  // namespace

void prune_old_backups(const Log& log, const ArchiveWork& work, const PruneSpare& spare) {
    const PruneResult pruned = prune_backups(work.paths.backups_dir, work.backups_to_keep(), spare);
    for (const QString& name : pruned.deleted) log(QStringLiteral("已删除旧备份：") + name);
    if (!pruned.error.isEmpty()) log(QStringLiteral("删除旧备份失败：") + pruned.error);
}

BackupStep::BackupStep(Clock& clock, const Log& log, RconClient& rcon, ArchiveWork work, BackupKind kind,
                       bool only_with_saves)
    : Step(clock, ServerActivity::BackingUp),
      log_(log),
      rcon_(rcon),
      work_(std::move(work)),
      kind_(kind),
      only_with_saves_(only_with_saves) {}

BackupStep::~BackupStep() = default;

// Follows the inner save, while busy_with() stays BackingUp from start to end.
ServerActivity BackupStep::activity() const {
    return saving_ ? ServerActivity::Saving : ServerActivity::BackingUp;
}

void BackupStep::run() {
    if (only_with_saves_ && !QFileInfo(work_.paths.saved_arks_dir).isDir()) {
        succeed();
        return;
    }
    const auto server = work_.running_server();
    // Two cases skip the save: no running server, which needs no word, and a server without a
    // password, which is logged because the zip then holds an older autosave.
    if (!server || server->rcon.password.isEmpty()) {
        if (server) log_(QStringLiteral("无法通过 RCON 保存世界：未设置管理员密码，将备份上次自动保存的存档"));
        write();
        return;
    }
    save_ = std::make_unique<SaveWorldStep>(clock(), log_, rcon_, *server, work_.save_wait);
    connect(save_.get(), &Step::ended, this, [this](const QString& failure) {
        // The child is still emitting `ended` here, so it must not be destroyed on the spot:
        // release() empties the pointer and the event loop deletes the object later.
        save_.release()->deleteLater();
        saving_ = false;
        // A failed save is only logged; passing it to fail() would cost the operator the backup as
        // well.
        if (!failure.isEmpty()) log_(failure);
        write();
    });
    // Set before the signal, so that a listener that asks activity() in answer already gets
    // Saving; process_ended() also relies on it to know that `save_` is there.
    saving_ = true;
    emit activity_changed(ServerActivity::Saving);
    save_->start();
}

void BackupStep::process_ended() {
    if (saving_) save_->process_ended();
}

void BackupStep::write() {
    emit activity_changed(ServerActivity::BackingUp);
    log_(QStringLiteral("正在备份存档（%1）...").arg(backup_kind_text(kind_)));
    // Taken before the work goes to the background, so the backup bears the time it was begun, not
    // the time the zip was done.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(clock().now_ms());
    run_in_background(
        this,
        [progress = progress_relay(this, work_), paths = work_.paths, kind = kind_, when, cancel = work_.cancel] {
            return create_backup(paths, kind, when, progress, cancel.get());
        },
        [this](const BackupResult& result) {
            end_progress(work_);
            if (!result.ok()) {
                tell_backups_changed(work_);
                fail(QStringLiteral("备份失败：") + result.error);
                return;
            }
            log_(QStringLiteral("备份完成：%1 (%2)")
                     .arg(QFileInfo(result.file_path).fileName(),
                          format_size(static_cast<std::uint64_t>(result.size))));
            // A backup made before a restore leaves the pruning to RestoreBackupStep, which names
            // the zip to spare. With 3 to keep and the oldest of 3 being restored, this new backup
            // makes 4, and a prune here could delete that zip before it is read.
            if (kind_ != BackupKind::Restore) prune_old_backups(log_, work_, {QString(), kind_ != BackupKind::Manual});
            tell_backups_changed(work_);
            succeed();
        });
}

CheckBackupStep::CheckBackupStep(Clock& clock, const Log& log, ArchiveWork work, QString zip_path)
    : Step(clock, ServerActivity::Restoring), log_(log), work_(std::move(work)), zip_path_(std::move(zip_path)) {}

void CheckBackupStep::run() {
    log_(QStringLiteral("正在检查备份文件 %1...").arg(QFileInfo(zip_path_).fileName()));
    run_in_background(
        this, [zip_path = zip_path_, cancel = work_.cancel] { return restore_problem(zip_path, cancel.get()); },
        [this](const std::optional<QString>& problem) {
            // The optional holds the reason the zip cannot be restored; an empty one means that it
            // can.
            if (problem)
                fail(*problem);
            else
                succeed();
        });
}

RestoreBackupStep::RestoreBackupStep(Clock& clock, const Log& log, ArchiveWork work, QString zip_path)
    : Step(clock, ServerActivity::Restoring), log_(log), work_(std::move(work)), zip_path_(std::move(zip_path)) {}

// `finished_` is needed because the step is still running when it shows its notice, and by then it
// must no longer show Restoring.
ServerActivity RestoreBackupStep::activity() const {
    return finished_ ? ServerActivity::None : ServerActivity::Restoring;
}

void RestoreBackupStep::run() {
    const QString name = QFileInfo(zip_path_).fileName();
    log_(QStringLiteral("正在恢复备份 %1...").arg(name));
    run_in_background(
        this,
        [progress = progress_relay(this, work_), paths = work_.paths, zip_path = zip_path_, cancel = work_.cancel] {
            return restore_backup(paths, zip_path, progress, cancel.get());
        },
        [this, name](const RestoreResult& result) {
            finished_ = true;
            emit activity_changed(ServerActivity::None);
            end_progress(work_);
            // Runs after a failed restore too, as this is also the prune that the backup before
            // the restore left out; the zip just read is spared by its path.
            prune_old_backups(log_, work_, {zip_path_, true});
            tell_backups_changed(work_);
            if (!result.ok()) {
                log_(QStringLiteral("恢复失败：") + result.error);
                emit notice(Notice::error(QStringLiteral("无法恢复 %1：\n%2").arg(name, result.error) +
                                          (result.saves_in_place ? QStringLiteral("\n当前存档未改变。") : QString())));
                // Ends as a success although the restore failed: the log and the box have told it
                // already. Whoever runs the step cannot tell the two cases apart by its end.
                succeed();
                return;
            }
            log_(QStringLiteral("已从 %1 恢复存档").arg(name));
            // Old saves that could not be deleted do not make the restore a failure; the operator
            // only learns where they are.
            if (!result.old_saves_left.isEmpty())
                log_(QStringLiteral("原存档文件夹未能删除，仍在 %1，可以手动删除")
                         .arg(QDir::toNativeSeparators(result.old_saves_left)));
            emit notice(Notice::information(QStringLiteral("完成"), QStringLiteral("已从 %1 恢复存档。").arg(name)));
            succeed();
        });
}
