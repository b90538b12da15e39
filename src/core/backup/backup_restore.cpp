#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "core/backup/backup_archive.h"
#include "core/backup/entry_names.h"
#include "core/backup/zip_error_text.h"
#include "platform/file_write.h"
#include "platform/utf8_path.h"

namespace {

const QString SAVED_ARKS_PREFIX = QStringLiteral("SavedArks/");

QString native(const QString& path) { return QDir::toNativeSeparators(path); }
QString cancelled() { return QString::fromUtf8("已取消"); }
QString damaged(const QString& why) { return QString::fromUtf8("备份文件已损坏：") + why; }

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct Entry {
    zip_uint64_t index = 0;
    QString name;
    EntryPlace place = EntryPlace::Unsafe;
    qint64 size = 0;
    time_t modified = 0;
};

struct Backup {
    std::unique_ptr<zip_t, ArchiveDiscard> archive;
    std::vector<Entry> entries;
    qint64 bytes = 0;
    QString error;
};

// Opens the zip and judges every entry's name before any data is read.
Backup open_backup(const QString& zip_path) {
    Backup backup;
    if (!QFileInfo(zip_path).isFile()) {
        backup.error = QString::fromUtf8("找不到备份文件：") + native(zip_path);
        return backup;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(native(zip_path).toUtf8().constData(), 0, -1, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        backup.error = zip_error_is_damage(&error)
                           ? damaged(zip_error_text(&error))
                           : QString::fromUtf8("无法打开备份文件：") + zip_error_text(&error);
        zip_error_fini(&error);
        return backup;
    }
    zip_error_fini(&error);
    backup.archive.reset(archive);

    const auto unsafe = [](const QString& shown) {
        return QString::fromUtf8("备份文件中有不安全的路径：") + shown;
    };
    const std::optional<std::vector<QByteArray>> stored = stored_entry_names(zip_path);
    if (!stored) {
        backup.error = damaged(QString::fromUtf8("无法读出文件目录"));
        return backup;
    }
    for (const QByteArray& name : *stored)
        if (name.contains('\0')) {
            backup.error = unsafe(shown_entry_name(name));
            return backup;
        }

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    bool has_saves = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            backup.error = damaged(zip_error_text(zip_get_error(archive)));
            return backup;
        }
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        entry.name = QString::fromUtf8(st.name);
        entry.place = entry_place(entry.name);
        if (entry.place == EntryPlace::Unsafe) {
            backup.error = unsafe(shown_entry_name(st.name));
            return backup;
        }
        entry.size = static_cast<qint64>(st.size);
        entry.modified = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        has_saves = has_saves || entry.place == EntryPlace::SavedArks;
        backup.bytes += entry.size;
        backup.entries.push_back(entry);
    }
    if (!has_saves) backup.error = QString::fromUtf8("备份文件中没有存档（SavedArks）");
    return backup;
}

// Reads entries through, with the progress of all bytes read.
class Reader {
public:
    Reader(zip_t* archive, qint64 total, const BackupProgress& progress, const std::atomic<bool>* cancel)
        : archive_(archive),
          progress_(progress),
          cancel_(cancel),
          total_(total),
          step_(qMax<qint64>(total / 1000, 1)),
          buffer_(1 << 20) {}

    using Sink = std::function<QString(const char* data, qint64 length)>;

    // Reads the entry whole (libzip checks its CRC at the end), handing each
    // piece to `sink`; the error, or nothing.
    QString read(const Entry& entry, const Sink& sink = {}) {
        const auto failure = [&](zip_error_t* error) {
            return zip_error_is_damage(error)
                       ? damaged(QStringLiteral("%1：%2").arg(entry.name, zip_error_text(error)))
                       : QString::fromUtf8("无法读取备份文件：") + zip_error_text(error);
        };
        zip_file_t* file = zip_fopen_index(archive_, entry.index, 0);
        if (!file) return failure(zip_get_error(archive_));
        QString error;
        qint64 read = 0;
        for (;;) {
            if (cancel_ && cancel_->load()) {
                error = cancelled();
                break;
            }
            const zip_int64_t got = zip_fread(file, buffer_.data(), buffer_.size());
            if (got < 0) {
                error = failure(zip_file_get_error(file));
                break;
            }
            if (got == 0) break;
            read += got;
            if (sink) error = sink(buffer_.data(), got);
            if (!error.isEmpty()) break;
            advance(got);
        }
        zip_fclose(file);
        if (error.isEmpty() && read != entry.size)
            error = damaged(entry.name + QString::fromUtf8("：文件提前结束"));
        return error;
    }

    void report() const {
        if (progress_) progress_(done_, total_);
    }

private:
    void advance(qint64 bytes) {
        done_ += bytes;
        if (done_ - reported_ >= step_) {
            reported_ = done_;
            report();
        }
    }

    zip_t* archive_;
    const BackupProgress progress_;
    const std::atomic<bool>* cancel_;
    qint64 total_;
    qint64 step_;
    qint64 done_ = 0;
    qint64 reported_ = 0;
    std::vector<char> buffer_;
};

// Writes the SavedArks entries below `folder` and reads the rest through.
QString extract(const Backup& backup, const QString& folder, Reader& reader) {
    const QDir root(folder);
    QString made_folder;
    for (const Entry& entry : backup.entries) {
        if (entry.place != EntryPlace::SavedArks) {
            // Not restored, but a damaged one still tells of a damaged zip.
            if (QString error = reader.read(entry); !error.isEmpty()) return error;
            continue;
        }
        const QString path = root.filePath(entry.name.mid(SAVED_ARKS_PREFIX.size()));
        const QString parent = entry.name.endsWith(u'/') ? path : QFileInfo(path).path();
        if (parent != made_folder) {
            if (!root.mkpath(parent)) return QString::fromUtf8("无法创建文件夹 %1").arg(native(parent));
            made_folder = parent;
        }
        if (entry.name.endsWith(u'/')) continue;

        // NewOnly: two names that are one file on this system must not overwrite each other.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return QString::fromUtf8("无法写入 %1：%2").arg(native(path), out.errorString());
        QString error = reader.read(entry, [&](const char* data, qint64 length) {
            if (out.write(data, length) == length) return QString();
            return QString::fromUtf8("无法写入 %1：%2").arg(native(path), out.errorString());
        });
        if (error.isEmpty() && entry.modified != 0)
            out.setFileTime(QDateTime::fromSecsSinceEpoch(entry.modified), QFileDevice::FileModificationTime);
        out.close();
        if (error.isEmpty() && out.error() != QFileDevice::NoError)
            error = QString::fromUtf8("无法写入 %1：%2").arg(native(path), out.errorString());
        if (!error.isEmpty()) return error;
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
    const Backup backup = open_backup(zip_path);
    if (!backup.error.isEmpty()) return backup.error;
    Reader reader(backup.archive.get(), backup.bytes, {}, cancel);
    for (const Entry& entry : backup.entries)
        if (QString error = reader.read(entry); !error.isEmpty()) return error;
    return std::nullopt;
}

RestoreResult restore_backup(const PathTable& paths, const QString& zip_path, const BackupProgress& progress,
                             const std::atomic<bool>* cancel) {
    const Backup backup = open_backup(zip_path);
    if (!backup.error.isEmpty()) return restore_failed(backup.error);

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

    Reader reader(backup.archive.get(), backup.bytes, progress, cancel);
    reader.report();
    if (QString error = extract(backup, fresh, reader); !error.isEmpty()) return abandon(error);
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
    reader.report();

    RestoreResult result;
    if (!old.isEmpty() && !QDir(old).removeRecursively()) result.old_saves_left = old;
    return result;
}
