#include "core/server/server_log.h"

#include <QStringDecoder>

#include "core/app/clock.h"
#include "core/app/run_in_background.h"
#include "core/app/shared_file_reader.h"

namespace {

// Enough of the log's start to tell two logs apart: the server's first line
// names the moment it opened the log.
constexpr qint64 HEAD_BYTES = 512;

struct Layout {
    ServerLogEncoding encoding = ServerLogEncoding::Utf8;
    // Where the text begins, after a byte order mark.
    qint64 text_start = 0;
};

Layout layout_of(const QByteArray& head) {
    if (head.startsWith("\xFF\xFE")) return {ServerLogEncoding::Utf16, 2};
    if (head.startsWith("\xEF\xBB\xBF")) return {ServerLogEncoding::Utf8, 3};
    // Without a mark, UTF-16 text of this log (ASCII at first) has a zero in
    // every second byte.
    int zeros = 0;
    int pairs = 0;
    for (qsizetype i = 0; i + 1 < std::min<qsizetype>(head.size(), 64); i += 2, ++pairs)
        if (head[i] != '\0' && head[i + 1] == '\0') ++zeros;
    if (pairs > 0 && zeros * 2 > pairs) return {ServerLogEncoding::Utf16, 0};
    return {};
}

// The end of the last complete line in `bytes` (just after its break), or -1.
qsizetype end_of_last_line(const QByteArray& bytes, ServerLogEncoding encoding) {
    if (encoding == ServerLogEncoding::Utf8) {
        const qsizetype at = bytes.lastIndexOf('\n');
        return at < 0 ? -1 : at + 1;
    }
    for (qsizetype i = (bytes.size() & ~qsizetype(1)) - 2; i >= 0; i -= 2)
        if (bytes[i] == '\n' && bytes[i + 1] == '\0') return i + 2;
    return -1;
}

// Just after the first line break in `bytes`, or -1.
qsizetype end_of_first_line(const QByteArray& bytes, ServerLogEncoding encoding) {
    if (encoding == ServerLogEncoding::Utf8) {
        const qsizetype at = bytes.indexOf('\n');
        return at < 0 ? -1 : at + 1;
    }
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == '\n' && bytes[i + 1] == '\0') return i + 2;
    return -1;
}

QStringList lines_of(const QByteArray& bytes, ServerLogEncoding encoding) {
    QStringDecoder decode(encoding == ServerLogEncoding::Utf8 ? QStringConverter::Utf8 : QStringConverter::Utf16LE);
    const QString text = decode(bytes);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    return lines;
}

}  // namespace

ServerLogRead read_server_log(const QString& path, const ServerLogPlace& place) {
    ServerLogRead read;
    read.place = place;
    read.place.seen = true;
    // At a start the server sets its old log aside while the tool may be
    // reading it: the reader must not stand in its way.
    SharedFileReader file;
    const auto failure = file.open(path);
    const qint64 size = failure ? -1 : file.size();
    if (size < 0) {
        // The next log found is a new one, whole.
        read.place.gone = true;
        read.place.head.clear();
        read.place.read_to = 0;
        return read;
    }
    const QByteArray head = file.read_at(0, HEAD_BYTES);
    const Layout layout = layout_of(head);
    read.encoding = layout.encoding;

    const bool same_file = place.seen && !place.gone && head.startsWith(place.head) && size >= place.read_to;
    qint64 from = place.read_to;
    if (!same_file) {
        read.new_file = true;
        // A log the tool did not see begin is read from its end; so is one it
        // missed for long enough to have grown large.
        read.from_tail = !place.seen || size - layout.text_start > ServerLogFollower::NEW_FILE_FROM_START_LIMIT;
        from = layout.text_start;
        if (read.from_tail) {
            from = std::max(layout.text_start, size - ServerLogFollower::TAIL_BYTES);
            if (layout.encoding == ServerLogEncoding::Utf16) from -= (from - layout.text_start) % 2;
        }
    }
    from = std::max(from, layout.text_start);
    read.place.gone = false;
    read.place.head = head;
    read.place.read_to = from;
    QByteArray bytes = file.read_at(from, std::min(size - from, ServerLogFollower::MAX_READ));
    const bool at_limit = bytes.size() == ServerLogFollower::MAX_READ;

    qsizetype begin = 0;
    if (read.from_tail && from > layout.text_start) {
        // The first line read from the middle is only a line's end.
        begin = end_of_first_line(bytes, layout.encoding);
        if (begin < 0) begin = bytes.size();
    }
    qsizetype end = end_of_last_line(bytes, layout.encoding);
    // A line longer than a whole read would never end: it is given as it is.
    if (end < begin) end = at_limit ? bytes.size() : begin;
    read.lines = lines_of(bytes.mid(begin, end - begin), layout.encoding);
    read.place.read_to = from + end;
    read.more = at_limit && read.place.read_to < size;
    return read;
}

bool is_ready_line(const QString& line) {
    return line.contains(QLatin1StringView("Server has completed startup and is now advertising for join")) ||
           (line.contains(QLatin1StringView("Server: \"")) &&
            line.contains(QLatin1StringView("\" has successfully started!")));
}

ServerLogFollower::ServerLogFollower(Clock& clock, QString path, QObject* parent)
    : QObject(parent), clock_(clock), path_(std::move(path)) {}

void ServerLogFollower::start() {
    if (std::exchange(started_, true)) return;
    clock_.call_after(POLL, this, [this] { poll(); });
}

void ServerLogFollower::poll() {
    if (reading_) return;
    reading_ = true;
    const std::uint64_t read_number = ++reads_begun_;
    run_in_background(
        this, [path = path_, place = place_] { return read_server_log(path, place); },
        [this, read_number](const ServerLogRead& read) {
            reading_ = false;
            place_ = read.place;
            if (read.new_file) {
                recent_.clear();
                emit file_started();
            }
            if (!read.lines.isEmpty()) {
                const qsizetype keep_from = std::max<qsizetype>(0, read.lines.size() - KEPT_LINES);
                for (qsizetype i = keep_from; i < read.lines.size(); ++i) recent_.push_back(read.lines[i]);
                while (recent_.size() > static_cast<std::size_t>(KEPT_LINES)) recent_.pop_front();
                emit lines_added(ServerLogLines{read.lines, !read.from_tail, read_number});
            }
            clock_.call_after(read.more ? std::chrono::milliseconds(0) : POLL, this, [this] { poll(); });
        });
}
