#include "core/update/console_log_tail.h"

#include <algorithm>

#include "core/app/shared_file_reader.h"

namespace {

constexpr qsizetype HEAD_BYTES = 64;

QString line_text(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

}  // namespace

void ConsoleLogTail::skip_to_end() {
    restart();
    SharedFileReader file;
    if (const auto failure = file.open(path_)) return;
    offset_ = std::max<qint64>(file.size(), 0);
    head_ = file.read_at(0, HEAD_BYTES);
}

void ConsoleLogTail::restart() {
    offset_ = 0;
    head_.clear();
    partial_.clear();
}

QStringList ConsoleLogTail::read_rest(int reads) {
    QStringList lines;
    for (int i = 0; i < reads; ++i) {
        const qint64 before = offset_;
        lines += read();
        if (offset_ == before) break;
    }
    if (!partial_.isEmpty()) lines << line_text(std::exchange(partial_, {}));
    return lines;
}

QStringList ConsoleLogTail::read() {
    QStringList lines;
    // Its writer may set the log aside or start a new one while it is open
    // here: the reader must not stand in its way.
    SharedFileReader file;
    if (const auto failure = file.open(path_)) return lines;
    const qint64 size = file.size();
    if (size < 0) return lines;
    const QByteArray head = file.read_at(0, HEAD_BYTES);
    // Cut short, or another file in its place: its lines are new.
    if (size < offset_ || !head.startsWith(head_)) restart();
    if (head_.size() < HEAD_BYTES) head_ = head;
    if (size == offset_) return lines;
    const QByteArray bytes = file.read_at(offset_, std::min(size - offset_, MAX_READ));
    offset_ += bytes.size();
    take_lines(bytes, lines);
    return lines;
}

void ConsoleLogTail::take_lines(const QByteArray& bytes, QStringList& lines) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        const QByteArrayView piece = QByteArrayView(bytes).sliced(from, (end < 0 ? bytes.size() : end) - from);
        // Only the first MAX_LINE bytes of a line are kept.
        if (partial_.size() < MAX_LINE) partial_ += piece.first(std::min(piece.size(), MAX_LINE - partial_.size()));
        if (end < 0) return;
        lines << line_text(std::exchange(partial_, {}));
        from = end + 1;
    }
}
