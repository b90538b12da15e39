#include "core/ini/ini_rewrite.h"

#include <QHash>
#include <algorithm>
#include <cstring>

#include "core/app/white_space.h"
#include "core/ini/number_text.h"

namespace {

// A save walks the file's bytes rather than its decoded text: most lines are
// kept as they are, and copying their bytes spares a conversion to UTF-16 and
// back and an allocation per line. "\n", "\r" and "=" never occur inside a
// multi-byte UTF-8 sequence, so searching bytes for them is exact.

// Where a byte next occurs, asked for positions that only grow: each
// occurrence is searched for once, not once for every line before it.
class NextByte {
public:
    NextByte(QByteArrayView bytes, char byte) : bytes_(bytes), byte_(byte) {}

    // The first position from `start` on that holds the byte, else the size.
    qsizetype from(qsizetype start) {
        if (found_ < start) {
            const void* at = std::memchr(bytes_.data() + start, byte_, bytes_.size() - start);
            found_ = at ? static_cast<const char*>(at) - bytes_.data() : bytes_.size();
        }
        return found_;
    }

private:
    QByteArrayView bytes_;
    char byte_;
    qsizetype found_ = -1;
};

struct Utf8Line {
    qsizetype start = 0;        // where the line starts in the bytes
    QByteArrayView text;        // without its line break
    QByteArrayView line_break;  // "\n", "\r\n", "\r", or empty for a last line without one
};

// The lines of UTF-8 bytes, one after the other; a line ends at LF, CR LF or a lone CR.
class Utf8Lines {
public:
    explicit Utf8Lines(QByteArrayView bytes) : bytes_(bytes), lf_(bytes, '\n'), cr_(bytes, '\r') {}

    bool next(Utf8Line& line) {
        if (start_ >= bytes_.size()) return false;
        const qsizetype end = std::min(lf_.from(start_), cr_.from(start_));
        qsizetype break_length = end < bytes_.size() ? 1 : 0;
        if (end + 1 < bytes_.size() && bytes_[end] == '\r' && bytes_[end + 1] == '\n') break_length = 2;
        line = {start_, bytes_.sliced(start_, end - start_), bytes_.sliced(end, break_length)};
        start_ = end + break_length;
        return true;
    }

private:
    QByteArrayView bytes_;
    NextByte lf_;
    NextByte cr_;
    qsizetype start_ = 0;
};

// The code point that starts at `at` in valid UTF-8, and its length in bytes.
char32_t code_point_at(QByteArrayView utf8, qsizetype at, qsizetype& length) {
    const auto byte = [&](qsizetype i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    const char32_t first = byte(at);
    if (first < 0x80) {
        length = 1;
        return first;
    }
    length = first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    char32_t c = first & (0x7F >> length);
    for (qsizetype i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
    return c;
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Valid UTF-8 without the white space at its ends.
QByteArrayView trimmed_utf8(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype length = 0;
    while (begin < text.size() && is_white_space(code_point_at(text, begin, length))) begin += length;
    qsizetype end = text.size();
    while (end > begin) {
        qsizetype last = end - 1;
        while (is_continuation_byte(text[last])) --last;
        if (!is_white_space(code_point_at(text, last, length))) break;
        end = last;
    }
    return text.sliced(begin, end - begin);
}

}  // namespace

RewrittenIni rewrite_key_lines(const QByteArray& utf8, const IniValueMap& values) {
    // What follows the key on a replaced line ("=", the written form, CR LF),
    // by the key's UTF-8 bytes.
    QHash<QByteArray, QByteArray> new_endings;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        // A key with a lone surrogate has no UTF-8 form, and no line of a valid file holds it.
        if (!value.key().isValidUtf16()) continue;
        new_endings.insert(value.key().toUtf8(), '=' + written_form(*value).toUtf8() + "\r\n");
    }

    // The new text is copied from the old in runs: it differs only after the
    // key of a replaced line and at line breaks other than CR LF.
    RewrittenIni rewritten;
    rewritten.utf8.reserve(utf8.size() + utf8.size() / 16);
    const char* copied_to = utf8.constData();  // everything before it is in the new text
    const auto copy_up_to = [&](const char* end) { rewritten.utf8.append(copied_to, end - copied_to); };
    Utf8Lines lines(utf8);
    NextByte equals(utf8, '=');
    Utf8Line line;
    while (lines.next(line)) {
        const char* const text_end = line.text.data() + line.text.size();
        const char* const next_line = text_end + line.line_break.size();
        const qsizetype before_equals = equals.from(line.start) - line.start;
        if (before_equals < line.text.size()) {
            // Indentation and key stay as they are; the rest of the line is replaced.
            const QByteArrayView key = trimmed_utf8(line.text.first(before_equals));
            const auto ending = new_endings.constFind(QByteArray::fromRawData(key.data(), key.size()));
            if (ending != new_endings.cend()) {
                copy_up_to(key.data() + key.size());
                rewritten.utf8 += *ending;
                copied_to = next_line;
                ++rewritten.count;
                continue;
            }
        }
        if (line.line_break.size() == 1) {  // a lone LF or CR
            copy_up_to(text_end);
            rewritten.utf8 += "\r\n";
            copied_to = next_line;
        }
    }
    copy_up_to(utf8.constData() + utf8.size());
    return rewritten;
}
