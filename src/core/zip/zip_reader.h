#pragma once

#include <QString>
#include <atomic>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

struct zip;

// How much a zip may hold. Declared sizes are what count: libzip reads no
// more of an entry than its declared size, so a zip bomb stops at the walk.
struct ZipLimits {
    qint64 max_entries = std::numeric_limits<qint64>::max();
    qint64 max_unpacked_bytes = std::numeric_limits<qint64>::max();
};

enum class ZipProblem {
    Missing,     // no file at the path; detail: the path, native
    CannotOpen,  // the file is there but cannot be opened; detail: why
    Damaged,     // not a whole zip, or bytes that do not match; detail: why, after "entry：" for an entry's
    UnsafeName,  // an entry named to reach outside its folder; detail: the name as shown
    TooManyEntries,  // detail: the cap
    TooLarge,        // all entries together, unpacked, above the cap; detail: the cap in bytes
    CannotRead,      // the system failed a read; detail: why
    CannotWrite,     // the caller's sink or the file written said no; detail: the whole sentence
    Cancelled,
};

// Why a zip cannot be read, in parts that each user words in its own terms
// (a backup restore and steamcmd's download tell different things).
struct ZipFailure {
    ZipProblem problem;
    QString detail;
};

// One zip file, opened for reading. open() walks the central directory before
// any entry's data is read: every name must be safe below a folder
// (core/zip/entry_names.h) and the entries must stay within the limits.
// Then the entries are read one by one, whole: libzip checks each one's CRC
// at its end. Blocks on the disk: use it off the UI thread.
class ZipReader {
public:
    struct Entry {
        quint64 index = 0;
        QString name;  // '/' between parts; a folder's ends in '/'
        qint64 size = 0;
        std::time_t modified = 0;  // 0 when the zip does not say
        // Made on a system that keeps a program's mode and marked as one.
        bool executable = false;
        bool folder() const { return name.endsWith(u'/'); }
    };
    // Takes each piece of an entry read; a non-empty answer (Chinese, whole)
    // stops the read with ZipProblem::CannotWrite.
    using Sink = std::function<QString(const char* data, qint64 length)>;
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // `cancel`, set from another thread, stops a read between two pieces.
    explicit ZipReader(ZipLimits limits = {}, const std::atomic<bool>* cancel = nullptr);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::optional<ZipFailure> open(const QString& zip_path);

    // In the zip's order.
    const std::vector<Entry>& entries() const { return entries_; }
    // All entries' declared sizes together.
    qint64 total_bytes() const { return total_bytes_; }

    // Hears of the bytes read by all reads so far, of total_bytes(), a
    // thousand times in all at most.
    void set_progress(Progress progress) { progress_ = std::move(progress); }
    void report_progress() const;

    // Reads the entry whole, handing each piece to `sink`; without one the
    // entry is only checked.
    std::optional<ZipFailure> read(const Entry& entry, const Sink& sink = {});
    // Writes a file entry to a new file at `path`, whose folder exists; never
    // over a file already there (two names that are one file on this system
    // must not overwrite each other). The file keeps the entry's time and its
    // execute mark. A failure may leave part of the file behind.
    std::optional<ZipFailure> write_file(const Entry& entry, const QString& path);

private:
    struct Discard {
        void operator()(zip* archive) const;
    };

    const ZipLimits limits_;
    const std::atomic<bool>* const cancel_;
    std::unique_ptr<zip, Discard> archive_;
    std::vector<Entry> entries_;
    qint64 total_bytes_ = 0;
    Progress progress_;
    qint64 done_ = 0;
    qint64 reported_ = 0;
    std::vector<char> buffer_;
};
