#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/backup/backup_archive.h"
#include "core/backup/entry_place.h"
#include "core/zip/zip_reader.h"
#include "platform/file_write.h"
#include "platform/utf8_path.h"

namespace {

const QString SAVED_ARKS_PREFIX = QStringLiteral("SavedArks/");

QString native(const QString& path) { return QDir::toNativeSeparators(path); }
QString cancelled() { return QString::fromUtf8("已取消"); }

// What went wrong with the zip, told as a backup's trouble.
QString backup_words(const ZipFailure& failure) {
    switch (failure.problem) {
        case ZipProblem::Missing:
            return QString::fromUtf8("找不到备份文件：") + failure.detail;
        case ZipProblem::CannotOpen:
            return QString::fromUtf8("无法打开备份文件：") + failure.detail;
        case ZipProblem::Damaged:
            return QString::fromUtf8("备份文件已损坏：") + failure.detail;
        case ZipProblem::UnsafeName:
            return QString::fromUtf8("备份文件中有不安全的路径：") + failure.detail;
        // A backup is read without caps (it is as large as the saves are); the
        // words are there for a reader given some.
        case ZipProblem::TooManyEntries:
            return QString::fromUtf8("备份文件中的文件过多（超过 %1 个）").arg(failure.detail);
        case ZipProblem::TooLarge:
            return QString::fromUtf8("备份文件解压后超过 %1 字节").arg(failure.detail);
        case ZipProblem::CannotRead:
            return QString::fromUtf8("无法读取备份文件：") + failure.detail;
        case ZipProblem::CannotWrite:
            return failure.detail;
        case ZipProblem::Cancelled:
            return cancelled();
    }
    return failure.detail;
}

// Opens the zip and judges every entry's name before any data is read: each
// one must be safe and lie below SavedArks/ or Config/, and the saves must be
// there. The reason it cannot be restored, or nothing.
std::optional<QString> open_backup(ZipReader& reader, const QString& zip_path) {
    if (const auto failure = reader.open(zip_path)) return backup_words(*failure);
    bool has_saves = false;
    for (const ZipReader::Entry& entry : reader.entries()) {
        const EntryPlace place = entry_place(entry.name);
        if (place == EntryPlace::Unsafe) return QString::fromUtf8("备份文件中有不安全的路径：") + entry.name;
        has_saves = has_saves || place == EntryPlace::SavedArks;
    }
    if (!has_saves) return QString::fromUtf8("备份文件中没有存档（SavedArks）");
    return std::nullopt;
}

// Writes the SavedArks entries below `folder` and reads the rest through.
QString extract(ZipReader& reader, const QString& folder) {
    const QDir root(folder);
    QString made_folder;
    for (const ZipReader::Entry& entry : reader.entries()) {
        if (entry_place(entry.name) != EntryPlace::SavedArks) {
            // Not restored, but a damaged one still tells of a damaged zip.
            if (const auto failure = reader.read(entry)) return backup_words(*failure);
            continue;
        }
        const QString path = root.filePath(entry.name.mid(SAVED_ARKS_PREFIX.size()));
        const QString parent = entry.folder() ? path : QFileInfo(path).path();
        if (parent != made_folder) {
            if (!root.mkpath(parent)) return QString::fromUtf8("无法创建文件夹 %1").arg(native(parent));
            made_folder = parent;
        }
        if (entry.folder()) continue;
        if (const auto failure = reader.write_file(entry, path)) return backup_words(*failure);
    }
    return {};
}

// Renames a folder; the system's reason when it cannot.
QString rename_folder(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(platform::path_from_utf8(from.toStdString()),
                            platform::path_from_utf8(to.toStdString()), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

// `path`, or `path` with "-2", "-3", ... when something has that name.
QString free_name(const QString& path) {
    QString name = path;
    for (int number = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++number)
        name = path + QStringLiteral("-%1").arg(number);
    return name;
}

// The folder itself when `path` or a folder above it is a link; `path` when
// nothing is there yet.
QString real_folder(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

RestoreResult restore_failed(const QString& why) {
    RestoreResult result;
    result.error = why;
    return result;
}

}  // namespace

std::optional<QString> restore_problem(const QString& zip_path, const std::atomic<bool>* cancel) {
    ZipReader reader({}, cancel);
    if (auto problem = open_backup(reader, zip_path)) return problem;
    for (const ZipReader::Entry& entry : reader.entries())
        if (const auto failure = reader.read(entry)) return backup_words(*failure);
    return std::nullopt;
}

RestoreResult restore_backup(const PathTable& paths, const QString& zip_path, const BackupProgress& progress,
                             const std::atomic<bool>* cancel) {
    ZipReader reader({}, cancel);
    if (const auto problem = open_backup(reader, zip_path)) return restore_failed(*problem);

    // The new saves are made whole beside the current ones, which stay
    // untouched until the two folders swap names. Where the saves folder is
    // a link (or a junction) to a folder elsewhere, the swap happens beside
    // that folder: renaming the link would leave the old saves reachable only
    // through it, and removing them would empty its target.
    const QString saves = real_folder(QDir::cleanPath(paths.saved_arks_dir));
    const QString fresh = saves + QStringLiteral(".restoring");
    if (QFileInfo::exists(fresh) && !QDir(fresh).removeRecursively())
        return restore_failed(QString::fromUtf8("无法清除上次未完成的恢复：") + native(fresh));
    if (!QDir().mkpath(fresh))
        return restore_failed(QString::fromUtf8("无法创建文件夹 %1").arg(native(fresh)));
    const auto abandon = [&](const QString& why) {
        QDir(fresh).removeRecursively();
        return restore_failed(why);
    };

    reader.set_progress(progress);
    reader.report_progress();
    if (QString error = extract(reader, fresh); !error.isEmpty()) return abandon(error);
    // The old saves go once the new ones are in place: these must be on the
    // disk by then.
    if (const auto error = platform::flush_to_disk(native(fresh).toStdString()))
        return abandon(QString::fromUtf8("无法写入恢复的存档：") +
                       QString::fromStdString(error->description));
    if (cancel && cancel->load()) return abandon(cancelled());

    QString old;
    if (QFileInfo::exists(saves) || QFileInfo(saves).isSymLink()) {
        old = free_name(saves + QStringLiteral(".before-restore"));
        if (const QString why = rename_folder(saves, old); !why.isEmpty())
            return abandon(QString::fromUtf8("无法移开当前的存档文件夹（服务器是否仍在运行？）：") + why);
    }
    if (const QString why = rename_folder(fresh, saves); !why.isEmpty()) {
        if (!old.isEmpty() && !rename_folder(old, saves).isEmpty()) {
            // Neither folder could take the saves' place: both stay whole
            // where they are, for the operator to move back by hand.
            RestoreResult stranded = restore_failed(
                QString::fromUtf8("无法放入恢复的存档：%1；当前的存档在 %2").arg(why, native(old)));
            stranded.saves_in_place = false;
            return stranded;
        }
        return abandon(QString::fromUtf8("无法放入恢复的存档：") + why);
    }
    reader.report_progress();

    RestoreResult result;
    if (!old.isEmpty() && !QDir(old).removeRecursively()) result.old_saves_left = old;
    return result;
}
