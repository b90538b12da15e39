/*
 * Opens a zip, checks its complete entry list against the limits, then unpacks entries one at a
 * time. open() has to succeed first; it publishes the archive and the list only when all entries
 * have passed, so a refused zip leaves the reader empty. read() streams an entry through a shared
 * buffer into a sink, and write_file() is read() with a new file as that sink. The progress
 * counters run on across entries, and an empty optional means success throughout.
 */
#include "core/zip/zip_reader.h"

#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/zip/entry_names.h"
#include "core/zip/zip_error_text.h"

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

ZipFailure failure(ZipProblem problem, QString detail = {}) { return ZipFailure{problem, std::move(detail)}; }

QString cannot_write(const QString& path, const QString& why) {
    return QString::fromUtf8("无法写入 %1：%2").arg(native(path), why);
}

// Whether the zip was made on a system that keeps a program's mode and marked
// the entry as one: unzip keeps that bit too.
bool marked_executable(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Unreadable attributes count as not executable.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    // The upper 16 bits hold the Unix mode: 0755 has bits in common with 0111, 0644 has none.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0;
}

}  // namespace

// Closes the archive without writing anything back.
void ZipReader::Discard::operator()(zip* archive) const { zip_discard(archive); }

// Only the pointer is kept, so the cancel flag must outlive the reader.
ZipReader::ZipReader(ZipLimits limits, const std::atomic<bool>* cancel) : limits_(limits), cancel_(cancel) {}

ZipReader::~ZipReader() = default;

std::optional<ZipFailure> ZipReader::open(const QString& zip_path) {
    // Cleared first: after a failed open, read() must not go on serving the previous zip.
    archive_.reset();
    entries_.clear();
    total_bytes_ = 0;
    if (!QFileInfo(zip_path).isFile()) return failure(ZipProblem::Missing, native(zip_path));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(native(zip_path).toUtf8().constData(), 0, -1, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        // An opened archive owns its source; when opening failed, the source is still ours to
        // free.
        if (source) zip_source_free(source);
        const ZipFailure why =
            failure(zip_error_is_damage(&error) ? ZipProblem::Damaged : ZipProblem::CannotOpen,
                    zip_error_text(&error));
        zip_error_fini(&error);
        return why;
    }
    zip_error_fini(&error);
    // From here each early return discards the archive through this owner.
    std::unique_ptr<zip, Discard> opened(archive);

    // libzip hands out a NUL inside a name as a space: only the stored bytes tell.
    const std::optional<std::vector<QByteArray>> stored = stored_entry_names(zip_path);
    if (!stored) return failure(ZipProblem::Damaged, QString::fromUtf8("无法读出文件目录"));
    for (const QByteArray& name : *stored)
        if (name.contains('\0')) return failure(ZipProblem::UnsafeName, shown_entry_name(name));

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Checked before the list is built, so the limit also bounds the work and memory spent on it.
    if (count > limits_.max_entries)
        return failure(ZipProblem::TooManyEntries, QString::number(limits_.max_entries));
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            return failure(ZipProblem::Damaged, zip_error_text(zip_get_error(archive)));
        // Without these flags st.size and st.name hold nothing usable.
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_NAME))
            return failure(ZipProblem::Damaged, zip_error_text(ZIP_ER_INCONS));
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        entry.name = QString::fromUtf8(st.name);
        if (!is_safe_entry_name(entry.name))
            return failure(ZipProblem::UnsafeName, shown_entry_name(st.name));
        // Subtracting avoids an overflow in the sum: with a limit of 100 and 60 already counted,
        // an entry of 50 exceeds the remaining 40. These are declared sizes; read() compares them
        // with what really comes out.
        if (st.size > static_cast<zip_uint64_t>(limits_.max_unpacked_bytes - total))
            return failure(ZipProblem::TooLarge, QString::number(limits_.max_unpacked_bytes));
        entry.size = static_cast<qint64>(st.size);
        // 0 stands for no stored time, and write_file then leaves the file's time alone.
        entry.modified = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        entry.executable = marked_executable(archive, entry.index);
        total += entry.size;
        entries.push_back(std::move(entry));
    }
    // All entries have passed; only now does the reader change from empty to open.
    archive_ = std::move(opened);
    entries_ = std::move(entries);
    total_bytes_ = total;
    done_ = 0;
    reported_ = 0;
    return std::nullopt;
}

void ZipReader::report_progress() const {
    if (progress_) progress_(done_, total_bytes_);
}

std::optional<ZipFailure> ZipReader::read(const Entry& entry, const Sink& sink) {
    // Damage is reported with the entry's name; other read errors carry only libzip's reason.
    const auto failed = [&](zip_error_t* error) {
        return zip_error_is_damage(error)
                   ? failure(ZipProblem::Damaged,
                             QStringLiteral("%1：%2").arg(entry.name, zip_error_text(error)))
                   : failure(ZipProblem::CannotRead, zip_error_text(error));
    };
    if (!archive_) return failure(ZipProblem::CannotRead, zip_error_text(ZIP_ER_INVAL));
    zip_file_t* file = zip_fopen_index(archive_.get(), entry.index, 0);
    if (!file) return failed(zip_get_error(archive_.get()));
    // 1 MiB, allocated at the first read and reused, so a sink may use the data only during its
    // call.
    if (buffer_.empty()) buffer_.resize(1 << 20);
    // Progress is reported after about a thousandth of the total: 5,000,000 bytes give a step of
    // 5000. At least 1, for totals under 1000.
    const qint64 step = qMax<qint64>(total_bytes_ / 1000, 1);
    std::optional<ZipFailure> why;
    qint64 read = 0;
    for (;;) {
        // Looked at before each chunk, so a cancel waits for one buffer at most.
        if (cancel_ && cancel_->load()) {
            why = failure(ZipProblem::Cancelled);
            break;
        }
        const zip_int64_t got = zip_fread(file, buffer_.data(), buffer_.size());
        if (got < 0) {
            why = failed(zip_file_get_error(file));
            break;
        }
        // libzip compares the checksum when it reaches the end of the data, so reading has to go
        // on until 0 comes back.
        if (got == 0) break;
        read += got;
        if (sink) {
            // The sink answers with an empty string to go on, or with the reason it could not take
            // the data. Without a sink the entry is only read through, which tests it.
            if (QString refused = sink(buffer_.data(), got); !refused.isEmpty()) {
                why = failure(ZipProblem::CannotWrite, refused);
                break;
            }
        }
        done_ += got;
        if (done_ - reported_ >= step) {
            reported_ = done_;
            report_progress();
        }
    }
    zip_fclose(file);
    // The total and the limit were worked out from the declared size, so a different count means a
    // damaged entry.
    if (!why && read != entry.size)
        why = failure(ZipProblem::Damaged, entry.name + QString::fromUtf8("：文件提前结束"));
    return why;
}

std::optional<ZipFailure> ZipReader::write_file(const Entry& entry, const QString& path) {
    QFile out(path);
    // NewOnly makes an existing file an error instead of overwriting it. Unbuffered lets a full
    // disk show at the write that hits it. If a later step fails, the partly written file stays at
    // `path` for the caller to remove.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return failure(ZipProblem::CannotWrite, cannot_write(path, out.errorString()));
    std::optional<ZipFailure> why = read(entry, [&](const char* data, qint64 length) {
        return out.write(data, length) == length ? QString() : cannot_write(path, out.errorString());
    });
    // After the last write, which would change the time again, and before close, since setFileTime
    // needs an open file.
    if (!why && entry.modified != 0)
        out.setFileTime(QDateTime::fromSecsSinceEpoch(entry.modified), QFileDevice::FileModificationTime);
    out.close();
    // Closing can fail as well, and close() returns nothing, so error() is asked.
    if (!why && out.error() != QFileDevice::NoError)
        why = failure(ZipProblem::CannotWrite, cannot_write(path, out.errorString()));
    // Adds the execute bits to the permissions the file already has and takes none away.
    if (!why && entry.executable)
        out.setPermissions(out.permissions() | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                           QFile::ExeOther);
    return why;
}
