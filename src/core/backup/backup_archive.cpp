/*
 * Writes world backups as zip files, lists them and prunes old ones. A backup first lists the tree
 * with each file's size and time, then queues one libzip source per file; the data is read only
 * inside zip_close(), through callbacks that share one Writing for progress, cancelling and the
 * reason of a failure. The files are then compared with the listing, and a difference starts the
 * whole attempt again. A zip that passes is flushed to disk before it is renamed to its final
 * name. Listing and pruning rely on file names alone for time, kind and number.
 */
#include "core/backup/backup_archive.h"

#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "core/zip/zip_error_text.h"
#include "platform/file_write.h"

namespace {

// Whole attempts, each with a fresh listing and a new zip, before a tree that keeps changing fails
// the backup.
constexpr int TRIES = 3;
const QString ZIP_SUFFIX = QStringLiteral(".zip");
const QString PART_SUFFIX = QStringLiteral(".part");

struct KindNames {
    BackupKind kind;
    const char* id;
    const char* text;
};
// Each BackupKind needs a row here, because names_of() dereferences its search result without
// testing for the end. The ids must also agree with the alternatives in backup_name_pattern(), or
// list_backups() would not recognise the files.
constexpr KindNames KINDS[] = {
    {BackupKind::Manual, "manual", "手动"},
    {BackupKind::Schedule, "schedule", "定时"},
    {BackupKind::Update, "update", "更新前"},
    {BackupKind::Restore, "restore", "恢复前"},
};

const KindNames& names_of(BackupKind kind) {
    return *std::find_if(std::begin(KINDS), std::end(KINDS),
                         [&](const KindNames& k) { return k.kind == kind; });
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

BackupResult failed(const QString& why) {
    BackupResult result;
    result.error = why;
    return result;
}

// One file of the backup as it was when it was added; a file that differs
// from this once the zip is written changed while it was read.
struct SourceFile {
    QString path;
    QString name;  // in the zip
    qint64 size = 0;
    QDateTime modified;

    // Looks at the disk afresh and compares size and modification time, not content. A file
    // deleted meanwhile counts as changed.
    bool unchanged() const {
        const QFileInfo now(path);
        return now.isFile() && now.size() == size && now.lastModified() == modified;
    }
};

// What the sources of one zip share while libzip reads them at zip_close.
struct Writing {
    // Must be set before report() is called, which dereferences it; the function it points to may
    // itself be empty.
    const BackupProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    qint64 done = 0;
    qint64 total = 0;
    // Kept apart from `unreadable` because the two end differently: a changed file leads to
    // another attempt, an unreadable one fails the backup at once.
    QString changed;     // the name of a file seen changing
    QString unreadable;  // the whole error for a file that cannot be read

    bool cancelled() const { return cancel && cancel->load(); }
    void report() const {
        if (*progress) (*progress)(done, total);
    }
};

// Hands one file to libzip a piece at a time. Reading stops at the size the
// file had when it was added, so a file that grows meanwhile still makes a
// consistent entry; the check after zip_close sees the change.
class FileSource {
public:
    // Keeps its own copy of `file` but only a reference to `writing`, which must therefore outlive
    // zip_close() or zip_discard() on the archive.
    FileSource(const SourceFile& file, Writing& writing) : file_(file), writing_(writing) {
        zip_error_init(&error_);
    }
    ~FileSource() { zip_error_fini(&error_); }

    // Follows libzip's protocol for source callbacks: a negative result means failure, and libzip
    // then asks for the reason with ZIP_SOURCE_ERROR, which is why each failing path fills
    // `error_` first.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* source = static_cast<FileSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                return source->open();
            case ZIP_SOURCE_READ:
                return source->read(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE:
                source->input_.reset();
                return 0;
            case ZIP_SOURCE_STAT:
                return source->stat(data, length);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&source->error_, data, length);
            case ZIP_SOURCE_FREE:
                // libzip sends this last, when it lets go of the source, so the object ends here
                // and nothing may use it afterwards.
                delete source;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                // The list must end in -1. Seeking is not offered, so libzip reads the file from
                // front to back.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&source->error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

private:
    zip_int64_t fail(int zip_code) {
        zip_error_set(&error_, zip_code, 0);
        return -1;
    }

    zip_int64_t open() {
        // Opened only now: a backup may hold many thousands of files.
        position_ = 0;
        input_ = std::make_unique<QFile>(file_.path);
        // Unbuffered, since libzip already supplies a buffer to read into and a second copy would
        // gain nothing.
        if (input_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return 0;
        // One deleted since the folder was listed is a change, not a fault.
        if (!QFileInfo::exists(file_.path)) {
            writing_.changed = file_.name;
        } else {
            writing_.unreadable = QString::fromUtf8("无法读取 %1：%2").arg(file_.name, input_->errorString());
        }
        input_.reset();
        return fail(ZIP_ER_OPEN);
    }

    zip_int64_t read(char* data, zip_uint64_t length) {
        // libzip asks for the cancel only between pieces of its own choosing;
        // a large file ends soon all the same.
        if (writing_.cancelled()) return fail(ZIP_ER_CANCELLED);
        // Never asks past the recorded size: with a size of 10000, a position of 8192 and a length
        // of 8192, 1808 bytes are wanted. The position cannot pass the size, so the difference is
        // never negative.
        const qint64 wanted = static_cast<qint64>(std::min<zip_uint64_t>(length, file_.size - position_));
        // Zero tells libzip that the data has ended.
        if (wanted == 0) return 0;
        const qint64 got = input_->read(data, wanted);
        if (got < 0) {
            writing_.unreadable = QString::fromUtf8("无法读取 %1：%2").arg(file_.name, input_->errorString());
            return fail(ZIP_ER_READ);
        }
        if (got == 0) {  // shorter than when it was added
            writing_.changed = file_.name;
            return fail(ZIP_ER_READ);
        }
        position_ += got;
        writing_.done += got;
        return got;
    }

    zip_int64_t stat(void* data, zip_uint64_t length) {
        // Gives null, with `error_` set, when libzip's buffer is too small for a zip_stat_t.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        // libzip trusts only the fields flagged here, so a field filled in below needs its flag.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        // A known size lets libzip choose Zip64 before it writes the entry.
        st->size = static_cast<zip_uint64_t>(file_.size);
        st->mtime = static_cast<time_t>(file_.modified.toSecsSinceEpoch());
        return sizeof(zip_stat_t);
    }

    const SourceFile file_;
    Writing& writing_;
    std::unique_ptr<QFile> input_;
    qint64 position_ = 0;
    zip_error_t error_;
};

// What one attempt will write. When `error` is set the listing stopped early and the rest must not
// be used.
struct Tree {
    QStringList folders;  // names in the zip, ending in '/'
    std::vector<SourceFile> files;
    qint64 bytes = 0;
    QString error;
};

// Takes size and time at listing; the read limit, the entry's header and the check by unchanged()
// all refer to these values.
SourceFile source_file(const QFileInfo& info, const QString& name) {
    return {info.filePath(), name, info.size(), info.lastModified()};
}

// SavedArks with every folder (so empty ones come back) and every file; links
// to folders and what is neither file nor folder are passed over.
Tree read_tree(const PathTable& paths) {
    Tree tree;
    // The iterator yields only what lies below the folder, so the folder itself is added by hand.
    tree.folders << QStringLiteral("SavedArks/");
    const QDir root(paths.saved_arks_dir);
    // System: Windows marks some files so; on POSIX it lists pipes and the like, passed over below.
    QDirIterator it(paths.saved_arks_dir,
                    QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QStringLiteral("SavedArks/") + root.relativeFilePath(info.filePath());
        if (info.isDir()) {
            // isDir() follows links, so a linked folder gets this far and is dropped here. A link
            // to a file passes as a file and is stored with its target's content.
            if (info.isSymLink()) continue;
            // Without this the iterator would pass over the folder's contents silently and the
            // backup would look complete.
            if (!info.isReadable()) {
                tree.error = QString::fromUtf8("无法读取 %1：没有读取权限").arg(name);
                return tree;
            }
            tree.folders << name + u'/';
        } else if (info.isFile()) {
            tree.files.push_back(source_file(info, name));
        }
    }
    const std::pair<QString, QString> settings[] = {
        {paths.game_ini_server_path, QStringLiteral("Config/Game.ini")},
        {paths.game_user_settings_server_path, QStringLiteral("Config/GameUserSettings.ini")},
    };
    for (const auto& [path, name] : settings) {
        const QFileInfo info(path);
        // A missing INI file is no error; the backup is simply made without it.
        if (info.isFile()) tree.files.push_back(source_file(info, name));
    }
    // Sorting gives the entries an order that does not depend on the file system, and puts each
    // folder ahead of those inside it, as a name sorts before its own extensions.
    tree.folders.sort();
    std::sort(tree.files.begin(), tree.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    for (const SourceFile& file : tree.files) tree.bytes += file.size;
    return tree;
}

enum class Outcome { Written, Changed, Failed };

struct ZipWrite {
    Outcome outcome = Outcome::Failed;
    QString detail;  // the changed file's name, or the error
};

// libzip's own fraction is ignored in favour of the byte counts kept by FileSource::read().
void report_progress(zip_t*, double, void* state) { static_cast<Writing*>(state)->report(); }
int cancel_requested(zip_t*, void* state) { return static_cast<Writing*>(state)->cancelled() ? 1 : 0; }

// Writes the zip at `zip_path`; libzip writes a file of its own beside it and
// renames it to `zip_path` only when complete.
ZipWrite write_zip(const QString& zip_path, const Tree& tree, Writing& writing) {
    const auto write_failed = [](const QString& why) { return ZipWrite{Outcome::Failed, why}; };
    int open_error = 0;
    // ZIP_TRUNCATE makes libzip disregard whatever a leftover file of this name holds.
    zip_t* archive = zip_open(native(zip_path).toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (!archive) return write_failed(QString::fromUtf8("无法创建备份文件：") + zip_error_text(open_error));
    // The error text is taken before zip_discard(), which frees the archive and the error with it.
    // Discarding also frees the sources already added.
    const auto add_failed = [&](const QString& name) {
        const QString why =
            QString::fromUtf8("无法加入 %1：%2").arg(name, zip_error_text(zip_get_error(archive)));
        zip_discard(archive);
        return write_failed(why);
    };

    // The 0.001 asks for an update about every tenth of a percent.
    zip_register_progress_callback_with_state(archive, 0.001, report_progress, nullptr, &writing);
    zip_register_cancel_callback_with_state(archive, cancel_requested, nullptr, &writing);
    for (const QString& folder : tree.folders)
        if (zip_dir_add(archive, folder.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            return add_failed(folder);
    for (const SourceFile& file : tree.files) {
        auto state = std::make_unique<FileSource>(file, writing);
        zip_source_t* source =
            zip_source_function_create(FileSource::callback, state.get(), zip_get_error(archive));
        // No source was made, so `state` still owns the FileSource and deletes it on return.
        if (!source) return add_failed(file.name);
        state.release();  // the source frees it
        const zip_int64_t index =
            zip_file_add(archive, file.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add() takes over the source only when it succeeds; after a failure it must
            // be freed here. Further down the archive owns it, and add_failed() is enough.
            zip_source_free(source);
            return add_failed(file.name);
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) < 0)
            return add_failed(file.name);
    }
    // The files are read and compressed in this call. Success frees the archive; failure leaves it
    // open, so its error can still be read below and it must then be discarded.
    if (zip_close(archive) == 0) return {Outcome::Written, {}};

    // Which of our own reasons ended the writing tells more than libzip's.
    ZipWrite result;
    if (!writing.unreadable.isEmpty()) {
        result = write_failed(writing.unreadable);
    } else if (!writing.changed.isEmpty()) {
        result = {Outcome::Changed, writing.changed};
    } else if (writing.cancelled() || zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_CANCELLED) {
        result = write_failed(QString::fromUtf8("已取消"));
    } else {
        result =
            write_failed(QString::fromUtf8("无法写入备份文件：") + zip_error_text(zip_get_error(archive)));
    }
    zip_discard(archive);
    return result;
}

// "{yyyyMMdd-HHmmss}_{kind}", then "-2", "-3", ... for a name taken.
QString zip_name(const QString& stem, int number) {
    return stem + (number > 1 ? QStringLiteral("-%1").arg(number) : QString()) + ZIP_SUFFIX;
}

// Puts the finished zip in place under the first free name; an existing
// backup is never replaced.
BackupResult publish(const QString& part_path, const QDir& folder, const QString& stem) {
    // Starts again from 1 instead of trusting the number chosen for the temporary file, as names
    // may have been taken or freed while the zip was written.
    for (int number = 1;; ++number) {
        const QString target = folder.filePath(zip_name(stem, number));
        if (QFileInfo::exists(target)) continue;
        QFile part(part_path);
        // QFile::rename() refuses a target that exists, which is what keeps a backup made in the
        // meantime from being overwritten.
        if (part.rename(target)) {
            BackupResult result;
            result.file_path = target;
            result.size = QFileInfo(target).size();
            return result;
        }
        if (QFileInfo::exists(target)) continue;  // taken between the look and the rename
        const QString why = part.errorString();
        QFile::remove(part_path);
        return failed(QString::fromUtf8("无法完成备份文件 %1：%2").arg(native(target), why));
    }
}

}  // namespace

QString backup_kind_id(BackupKind kind) { return QString::fromLatin1(names_of(kind).id); }

QString backup_kind_text(BackupKind kind) { return QString::fromUtf8(names_of(kind).text); }

BackupResult create_backup(const PathTable& paths, BackupKind kind, const QDateTime& when,
                           const BackupProgress& progress, const std::atomic<bool>* cancel) {
    if (!QFileInfo(paths.saved_arks_dir).isDir())
        return failed(QString::fromUtf8("未找到存档文件夹：") + native(paths.saved_arks_dir));
    if (!QDir().mkpath(paths.backups_dir))
        return failed(QString::fromUtf8("无法创建备份文件夹：") + native(paths.backups_dir));
    const QDir folder(paths.backups_dir);
    // Made once from `when`, so later attempts keep the time the backup was asked for.
    const QString stem = when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'_' + backup_kind_id(kind);

    QString changed;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        if (cancel && cancel->load()) return failed(QString::fromUtf8("已取消"));
        // Listed anew on each attempt, so files added, removed or altered since the last one are
        // taken as they are now.
        const Tree tree = read_tree(paths);
        if (!tree.error.isEmpty()) return failed(tree.error);
        // Finds a name for the temporary file only; publish() looks for the final one itself.
        int number = 1;
        while (QFileInfo::exists(folder.filePath(zip_name(stem, number)))) ++number;
        const QString part_path = folder.filePath(zip_name(stem, number) + PART_SUFFIX);

        Writing writing;
        writing.progress = &progress;
        writing.cancel = cancel;
        writing.total = tree.bytes;
        writing.report();
        const ZipWrite written = write_zip(part_path, tree, writing);
        if (written.outcome == Outcome::Written) {
            // Catches what reading alone cannot notice: a file that grew, or was rewritten at the
            // same size, after it was listed.
            const auto moved = std::find_if(tree.files.begin(), tree.files.end(),
                                            [](const SourceFile& file) { return !file.unchanged(); });
            if (moved == tree.files.end()) {
                // Must come before the rename, or a power cut could leave a final name on a zip
                // whose data never reached the disk.
                if (const auto error = platform::flush_to_disk(native(part_path).toStdString())) {
                    QFile::remove(part_path);
                    return failed(QString::fromUtf8("无法写入备份文件：") +
                                  QString::fromStdString(error->description));
                }
                writing.report();
                return publish(part_path, folder, stem);
            }
            changed = moved->name;
        } else if (written.outcome == Outcome::Changed) {
            changed = written.detail;
        } else {
            QFile::remove(part_path);
            return failed(written.detail);
        }
        // Reached only when a file changed: clears this attempt's zip before the next one, and
        // after the last.
        QFile::remove(part_path);
    }
    return failed(QString::fromUtf8("文件在备份时不断变化：") + changed);
}

namespace {

const QRegularExpression& backup_name_pattern() {
    // The number part accepts 2 and up without leading zeros, as zip_name() writes it, so "-1" and
    // "-02" are refused. The end anchor keeps out names ending in ".zip.part".
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6})_(manual|schedule|update|restore)(?:-([2-9]|[1-9]\\d+))?\\.zip$"));
    return pattern;
}

// Carries the number from the name for sorting, as BackupEntry has no place for it.
struct ListedBackup {
    BackupEntry entry;
    int number = 1;
};

}  // namespace

std::vector<BackupEntry> list_backups(const QString& backups_dir) {
    std::vector<ListedBackup> found;
    const QFileInfoList files = QDir(backups_dir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        const QRegularExpressionMatch match = backup_name_pattern().match(info.fileName());
        if (!match.hasMatch()) continue;
        const QDateTime time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        // The pattern checks only the digits' layout: "20240230-120000" matches but is no real
        // date.
        if (!time.isValid()) continue;
        const auto kind = std::find_if(std::begin(KINDS), std::end(KINDS), [&](const KindNames& k) {
            return match.captured(2) == QLatin1String(k.id);
        });
        ListedBackup backup;
        backup.entry = {info.filePath(), info.fileName(), time, kind->kind, info.size()};
        // A name without a number is the first of its second. One too large for an int becomes 0
        // and sorts after the others of that second.
        backup.number = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
        found.push_back(backup);
    }
    // Numbers are compared as integers, so within one second "-10" comes before "-9", and the name
    // without a number follows them.
    std::sort(found.begin(), found.end(), [](const ListedBackup& a, const ListedBackup& b) {
        if (a.entry.time != b.entry.time) return a.entry.time > b.entry.time;
        if (a.number != b.number) return a.number > b.number;
        return a.entry.file_name > b.entry.file_name;
    });
    std::vector<BackupEntry> entries;
    entries.reserve(found.size());
    for (const ListedBackup& backup : found) entries.push_back(backup.entry);
    return entries;
}

PruneResult prune_backups(const QString& backups_dir, int keep, const PruneSpare& spare) {
    PruneResult result;
    if (keep <= 0) return result;
    const std::vector<BackupEntry> backups = list_backups(backups_dir);
    const QString spared_file = spare.file_path.isEmpty() ? QString() : QFileInfo(spare.file_path).absoluteFilePath();
    // Spared backups still count by position. With `keep` 5 and 8 backups, indexes 5 to 7 are
    // candidates; if 6 is spared, 5 and 7 are deleted and six remain.
    for (std::size_t i = static_cast<std::size_t>(keep); i < backups.size(); ++i) {
        if (spare.manual_backups && backups[i].kind == BackupKind::Manual) continue;
        if (!spared_file.isEmpty() && QFileInfo(backups[i].file_path).absoluteFilePath() == spared_file) continue;
        QFile file(backups[i].file_path);
        if (file.remove()) {
            result.deleted << backups[i].file_name;
        } else if (result.error.isEmpty()) {
            result.error =
                QString::fromUtf8("无法删除旧备份 %1：%2").arg(backups[i].file_name, file.errorString());
        }
    }
    return result;
}
