#include "core/server/save_confirmation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
const QString MARK = QStringLiteral("World Save Complete");
const QByteArray MARK_UTF8 = MARK.toUtf8();
const QByteArray MARK_UTF16 = [] {
    QByteArray bytes;
    for (const char c : MARK_UTF8) bytes.append(c).append('\0');
    return bytes;
}();
// Read again from this far back, so that a mark split between two reads is
// found, with the beginning of its line.
constexpr qint64 OVERLAP = 1024;
// At most this much of the log per poll; the rest waits for the next one.
constexpr qint64 MAX_READ = 4 * 1024 * 1024;

// The server's own line holds nothing before the mark but the log's time
// prefixes. A player who types the words into the chat writes them after
// their name, and must not make the tool end the server before its save.
const QRegularExpression OWN_LINE_PREFIX(
    QStringLiteral(R"(^\[[^\]]*\]\[[^\]]*\](\d{4}\.\d\d\.\d\d_\d\d\.\d\d\.\d\d: )?$)"));

// Whether `text` holds the mark as the server's own line. `begins_line`:
// the text starts at the beginning of a line, so its first line is whole.
bool holds_save_line(const QString& text, bool begins_line) {
    for (qsizetype at = text.indexOf(MARK); at >= 0; at = text.indexOf(MARK, at + 1)) {
        const qsizetype newline = text.lastIndexOf(u'\n', at);
        if (newline < 0 && !begins_line) continue;  // its line began before this read
        const QStringView prefix = QStringView(text).sliced(newline + 1, at - newline - 1);
        if (OWN_LINE_PREFIX.match(prefix).hasMatch()) return true;
    }
    return false;
}

bool holds_save_line(const QByteArray& bytes, bool begins_line) {
    if (bytes.contains(MARK_UTF8) && holds_save_line(QString::fromUtf8(bytes), begins_line)) return true;
    const qsizetype wide = bytes.indexOf(MARK_UTF16);
    if (wide < 0) return false;
    // Decoded from the mark's own alignment: the read may begin on either byte of a character.
    const qsizetype offset = wide % 2;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + offset),
                                            (bytes.size() - offset) / 2);
    return holds_save_line(text, begins_line && offset == 0);
}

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
    // The log as it stood before the save ended with a whole line.
    return {holds_save_line(bytes, from == start || from == 0), from + bytes.size()};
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
