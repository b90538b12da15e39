// The supervisor's backups and restores: the worlds saved over RCON while the
// server runs, then written to a zip off this thread; a restore only while
// the server is stopped.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "core/app/app_context.h"
#include "core/app/run_in_background.h"
#include "core/config/config_store.h"
#include "core/maintenance/maintenance_settings.h"
#include "core/monitor/format_size.h"
#include "core/server/server_supervisor.h"

namespace {

const QString WARNING = QStringLiteral("警告");

// 保留备份数 as typed; one that does not parse keeps the default.
int backups_to_keep(const ConfigStore& config) {
    const QString key = QStringLiteral("backup_keep_count");
    const auto keep = parse_backups_to_keep(config.value(key));
    return keep.ok() ? keep.value : DEFAULT_CONFIG.value(key).toInt();
}

}  // namespace

void ServerSupervisor::backup_now() {
    if (refuse_while_busy(QStringLiteral("备份"))) return;
    run_backup(BackupKind::Manual, {});
}

void ServerSupervisor::backup_on_schedule() {
    if (state_ != ServerState::Running || backup_active_) return;
    run_backup(BackupKind::Schedule, {});
}

void ServerSupervisor::backup_if_wanted(bool wanted, BackupKind kind, std::function<void(bool written)> next) {
    if (!wanted) {
        next(true);
        return;
    }
    // A server never started has no worlds: nothing to keep, nothing to hold
    // the first install up for.
    if (!QFileInfo(context_.paths.saved_arks_dir).isDir()) {
        next(true);
        return;
    }
    run_backup(kind, std::move(next));
}

// While the server runs, its worlds are saved first, so the backup holds the
// game as it is now; a save that fails still leaves the last autosave to keep.
void ServerSupervisor::run_backup(BackupKind kind, std::function<void(bool written)> next) {
    backup_active_ = true;
    if (!server_ || server_rcon_.password.isEmpty()) {
        if (server_) context_.log(QStringLiteral("无法通过 RCON 保存世界：未设置管理员密码，将备份上次自动保存的存档"));
        write_backup(kind, std::move(next));
        return;
    }
    set_state(ServerState::Saving);
    backup_save_ = std::make_unique<SaveWorldStep>(*context_.clock, context_.log, rcon_, save_target(),
                                                   std::chrono::duration_cast<std::chrono::milliseconds>(config_.save_wait()));
    connect(backup_save_.get(), &Step::ended, this, [this, kind, next = std::move(next)](const QString& failure) {
        backup_save_.release()->deleteLater();
        if (!failure.isEmpty()) context_.log(failure);
        write_backup(kind, next);
    });
    backup_save_->start();
}

void ServerSupervisor::write_backup(BackupKind kind, std::function<void(bool written)> next) {
    // A crash restart that came meanwhile keeps its state; it waits for nothing.
    if (state_ == ServerState::Running || state_ == ServerState::Saving || state_ == ServerState::Stopped)
        set_state(ServerState::BackingUp);
    context_.log(QStringLiteral("正在备份存档（%1）...").arg(backup_kind_text(kind)));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(context_.clock->now_ms());
    run_in_background(
        this,
        [progress = progress_relay(), paths = context_.paths, kind, when, cancel = archive_cancel_] {
            return create_backup(paths, kind, when, progress, cancel.get());
        },
        [this, kind, next = std::move(next)](const BackupResult& result) {
            backup_active_ = false;
            end_backup_state();
            emit work_progress(0, 0);
            if (!result.ok()) {
                context_.log(QStringLiteral("备份失败：") + result.error);
            } else {
                context_.log(QStringLiteral("备份完成：%1 (%2)")
                                 .arg(QFileInfo(result.file_path).fileName(),
                                      format_size(static_cast<std::uint64_t>(result.size))));
                // The backup before a restore is pruned after the restore,
                // which must not lose the zip it is about to read.
                if (kind != BackupKind::Restore) prune_old_backups({QString(), kind != BackupKind::Manual});
            }
            emit backups_changed();
            if (next) next(result.ok());
        });
}

void ServerSupervisor::prune_old_backups(const PruneSpare& spare) {
    const PruneResult pruned = prune_backups(context_.paths.backups_dir, backups_to_keep(config_), spare);
    for (const QString& name : pruned.deleted) context_.log(QStringLiteral("已删除旧备份：") + name);
    if (!pruned.error.isEmpty()) context_.log(QStringLiteral("删除旧备份失败：") + pruned.error);
}

void ServerSupervisor::end_backup_state() {
    if (state_ == ServerState::BackingUp) set_state(server_ ? ServerState::Running : ServerState::Stopped);
}

// The worker's progress, handed to this thread. It is posted to the
// application object, which outlives the supervisor, and reaches the
// supervisor only if it is still there: a backup cancelled by the tool's
// closing may report once more after the supervisor is gone.
BackupProgress ServerSupervisor::progress_relay() {
    return [self = QPointer<ServerSupervisor>(this)](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done, total] {
                if (self) self->report_progress(done, total);
            },
            Qt::QueuedConnection);
    };
}

void ServerSupervisor::report_progress(qint64 done, qint64 total) {
    if (backup_active_ || state_ == ServerState::Restoring) emit work_progress(done, total);
}

void ServerSupervisor::restore(const QString& zip_path) {
    // Looked at again after the question: the server may have been started
    // (by the schedule, or a crash restart) while its box was open.
    const auto refused = [&] {
        if (state_ == ServerState::Running || server_) {
            context_.boxes->warning(WARNING, QStringLiteral("服务器正在运行，请先停止服务器再恢复备份。"));
            return true;
        }
        return refuse_while_busy(QStringLiteral("恢复备份"));
    };
    if (refused()) return;
    const QString name = QFileInfo(zip_path).fileName();
    if (!context_.boxes->question(QStringLiteral("确认恢复"),
                                  QStringLiteral("确定要用 %1 恢复存档吗？当前存档会先备份。").arg(name)))
        return;
    if (refused()) return;
    set_state(ServerState::Restoring);
    context_.log(QStringLiteral("正在检查备份文件 %1...").arg(name));
    // The zip is checked whole before anything else happens: a damaged one
    // changes nothing, not even the backup of the current saves.
    run_in_background(
        this, [zip_path, cancel = archive_cancel_] { return restore_problem(zip_path, cancel.get()); },
        [this, zip_path, name](const std::optional<QString>& problem) {
            if (problem) {
                set_state(ServerState::Stopped);
                context_.log(QStringLiteral("恢复失败：") + *problem);
                context_.boxes->error(QStringLiteral("错误"), QStringLiteral("无法恢复 %1：\n%2").arg(name, *problem));
                return;
            }
            set_state(ServerState::Stopped);
            backup_if_wanted(true, BackupKind::Restore, [this, zip_path, name](bool written) {
                if (!written) {
                    const QString message = QStringLiteral("无法备份当前存档，已取消恢复");
                    context_.log(message);
                    context_.boxes->error(QStringLiteral("错误"), message);
                    return;
                }
                run_restore(zip_path);
            });
        });
}

void ServerSupervisor::run_restore(const QString& zip_path) {
    const QString name = QFileInfo(zip_path).fileName();
    set_state(ServerState::Restoring);
    context_.log(QStringLiteral("正在恢复备份 %1...").arg(name));
    run_in_background(
        this,
        [progress = progress_relay(), paths = context_.paths, zip_path, cancel = archive_cancel_] {
            return restore_backup(paths, zip_path, progress, cancel.get());
        },
        [this, name, zip_path](const RestoreResult& result) {
            set_state(ServerState::Stopped);
            emit work_progress(0, 0);
            prune_old_backups({zip_path, true});
            emit backups_changed();
            if (!result.ok()) {
                context_.log(QStringLiteral("恢复失败：") + result.error);
                context_.boxes->error(QStringLiteral("错误"),
                                      QStringLiteral("无法恢复 %1：\n%2").arg(name, result.error) +
                                          (result.saves_in_place ? QStringLiteral("\n当前存档未改变。") : QString()));
                return;
            }
            context_.log(QStringLiteral("已从 %1 恢复存档").arg(name));
            if (!result.old_saves_left.isEmpty())
                context_.log(QStringLiteral("原存档文件夹未能删除，仍在 %1，可以手动删除")
                                 .arg(QDir::toNativeSeparators(result.old_saves_left)));
            context_.boxes->information(QStringLiteral("完成"), QStringLiteral("已从 %1 恢复存档。").arg(name));
        });
}
