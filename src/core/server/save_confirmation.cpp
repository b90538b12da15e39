#include "core/server/save_confirmation.h"

#include <QFile>
#include <QFileInfo>

#include "core/app/clock.h"
#include "core/app/run_in_background.h"

namespace {

using FileStamp = SaveConfirmation::FileStamp;

std::optional<FileStamp> stamp_of(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return FileStamp{info.lastModified().toMSecsSinceEpoch(), info.size()};
}

// The log may be written as UTF-8 or as UTF-16 (little-endian).
const QByteArray MARK_UTF8 = QByteArrayLiteral("World Save Complete");
const QByteArray MARK_UTF16 = [] {
    QByteArray bytes;
    for (const char c : MARK_UTF8) bytes.append(c).append('\0');
    return bytes;
}();
// Read again from this far back, so a mark split between two reads is found.
const qint64 OVERLAP = MARK_UTF16.size();
// At most this much of the log per poll; the rest waits for the next one.
constexpr qint64 MAX_READ = 4 * 1024 * 1024;

struct LogRead {
    bool found = false;
    qint64 read_to = 0;
};

// Looks for the mark in the log from `from` on, never before `start`.
LogRead read_log(const QString& path, qint64 start, qint64 from) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {false, from};
    const qint64 size = file.size();
    if (size < start) return {false, 0};  // a new log: the server started it after the save began
    from = std::max(start, from - OVERLAP);
    if (!file.seek(from)) return {false, from};
    const QByteArray bytes = file.read(std::min(size - from, MAX_READ));
    const bool found = bytes.contains(MARK_UTF8) || bytes.contains(MARK_UTF16);
    return {found, from + bytes.size()};
}

}  // namespace

SaveConfirmation::SaveConfirmation(Clock& clock, QString log_file, QString save_file, QObject* parent)
    : QObject(parent), clock_(clock), log_file_(std::move(log_file)), save_file_(std::move(save_file)) {}

void SaveConfirmation::begin(std::function<void()> noted) {
    struct Before {
        qint64 log_size = 0;
        std::optional<FileStamp> save;
    };
    run_in_background(
        this,
        [log_file = log_file_, save_file = save_file_] {
            const QFileInfo log(log_file);
            return Before{log.isFile() ? log.size() : 0, stamp_of(save_file)};
        },
        [this, noted = std::move(noted)](const Before& before) {
            log_start_ = log_read_to_ = before.log_size;
            save_before_ = before.save;
            noted();
        });
}

void SaveConfirmation::watch(std::function<void()> confirmed) {
    confirmed_ = std::move(confirmed);
    clock_.call_after(POLL, this, [this] { poll(); });
}

void SaveConfirmation::poll() {
    if (!confirmed_ || polling_) return;
    polling_ = true;
    struct Look {
        LogRead log;
        std::optional<FileStamp> save;
    };
    run_in_background(
        this,
        [log_file = log_file_, save_file = save_file_, start = log_start_, from = log_read_to_] {
            return Look{read_log(log_file, start, from), stamp_of(save_file)};
        },
        [this](const Look& look) {
            polling_ = false;
            if (look.log.read_to < log_start_) log_start_ = 0;  // the log was started anew
            log_read_to_ = look.log.read_to;
            bool settled = false;
            if (look.save && look.save != save_before_) {
                const qint64 now = clock_.now_ms();
                if (look.save != save_seen_) {
                    save_seen_ = look.save;
                    save_seen_since_ms_ = now;
                } else {
                    settled = now - save_seen_since_ms_ >= SETTLE.count();
                }
            }
            if (look.log.found || settled) {
                if (auto confirmed = std::exchange(confirmed_, {})) confirmed();
                return;
            }
            clock_.call_after(POLL, this, [this] { poll(); });
        });
}
