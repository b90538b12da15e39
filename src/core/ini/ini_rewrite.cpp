#include "core/ini/ini_rewrite.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <optional>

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

bool is_blank(QByteArrayView text) { return trimmed_utf8(text).isEmpty(); }

const QByteArrayView BYTE_ORDER_MARK("\xEF\xBB\xBF");

// The name of a section header line ("[ServerSettings]", white space around
// it allowed), else nullopt. A byte-order mark before the file's first line
// is no part of it.
std::optional<QString> section_header(QByteArrayView text, bool first_line) {
    if (first_line && text.startsWith(BYTE_ORDER_MARK)) text = text.sliced(BYTE_ORDER_MARK.size());
    const QByteArrayView trimmed = trimmed_utf8(text);
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']')) return std::nullopt;
    return QString::fromUtf8(trimmed.sliced(1, trimmed.size() - 2));
}

// The key part of a key line, if the line has one.
std::optional<QByteArrayView> key_part(const Utf8Line& line, NextByte& equals) {
    const qsizetype before_equals = equals.from(line.start) - line.start;
    if (before_equals >= line.text.size()) return std::nullopt;
    return trimmed_utf8(line.text.first(before_equals));
}

// Where the additions go, worked out in a pass over the lines before the rewrite.
struct AdditionPlan {
    QHash<qsizetype, QByteArray> after_line;  // by line index: the added lines, each with its line break
    QByteArray new_sections;                  // sections for the end of the file
    QByteArray line_break;                    // the one for added lines
    bool ends_with_blank_line = false;
    int added = 0;
};

AdditionPlan plan_additions(QByteArrayView utf8, const QHash<QByteArray, QByteArray>& assignments,
                            const std::vector<IniKeyToAdd>& additions, KeptLineBreaks kept) {
    // The additions that have a value, by section, sections in order of their first key.
    struct SectionToFill {
        QString name;
        std::vector<QByteArray> keys;
        qsizetype insert_after = -1;  // the line index, -1 while no header matched
    };
    std::vector<SectionToFill> sections;
    QSet<QByteArray> keys_to_add;
    for (const IniKeyToAdd& addition : additions) {
        if (!addition.key.isValidUtf16()) continue;
        const QByteArray key = addition.key.toUtf8();
        if (!assignments.contains(key) || keys_to_add.contains(key)) continue;
        keys_to_add.insert(key);
        auto section = std::find_if(sections.begin(), sections.end(), [&](const SectionToFill& s) {
            return s.name.compare(addition.ini_section, Qt::CaseInsensitive) == 0;
        });
        if (section == sections.end()) section = sections.insert(sections.end(), {addition.ini_section, {}});
        section->keys.push_back(key);
    }

    AdditionPlan plan;
    if (kept == KeptLineBreaks::CrLf) plan.line_break = "\r\n";
    QSet<QByteArray> keys_present;
    SectionToFill* filling = nullptr;  // the section the current line belongs to, if one to fill
    Utf8Lines lines(utf8);
    NextByte equals(utf8, '=');
    Utf8Line line;
    for (qsizetype index = 0; lines.next(line); ++index) {
        // A lone CR is passed over: an added line ending in one would join the
        // LF of an empty line after it into one CR LF, and the line would be gone.
        if (plan.line_break.isEmpty() && line.line_break.endsWith('\n'))
            plan.line_break = line.line_break.toByteArray();
        plan.ends_with_blank_line = is_blank(line.text);
        if (const auto header = section_header(line.text, index == 0)) {
            // Only the first section of a name receives additions.
            filling = nullptr;
            for (SectionToFill& section : sections) {
                if (section.insert_after < 0 && section.name.compare(*header, Qt::CaseInsensitive) == 0) {
                    filling = &section;
                    section.insert_after = index;
                    break;
                }
            }
            continue;
        }
        if (const auto key = key_part(line, equals)) {
            const QByteArray key_bytes = QByteArray::fromRawData(key->data(), key->size());
            if (keys_to_add.contains(key_bytes)) keys_present.insert(key_bytes);
        }
        if (filling && !plan.ends_with_blank_line) filling->insert_after = index;
    }
    if (plan.line_break.isEmpty()) plan.line_break = "\r\n";

    for (const SectionToFill& section : sections) {
        QByteArray added_lines;
        for (const QByteArray& key : section.keys) {
            if (keys_present.contains(key)) continue;
            added_lines += key + assignments.value(key) + plan.line_break;
            ++plan.added;
        }
        if (added_lines.isEmpty()) continue;
        if (section.insert_after >= 0) {
            plan.after_line[section.insert_after] += added_lines;
        } else {
            if (!plan.new_sections.isEmpty()) plan.new_sections += plan.line_break;
            plan.new_sections += '[' + section.name.toUtf8() + ']' + plan.line_break + added_lines;
        }
    }
    return plan;
}

// The new text as it goes to the sink, and what the rewrite needs to know of
// what it has handed over: whether anything, and its last byte.
class Output {
public:
    explicit Output(const IniBytesSink& sink) : sink_(sink) {}
    void append(QByteArrayView bytes) {
        if (bytes.isEmpty()) return;
        sink_(bytes);
        last_ = bytes.back();
        empty_ = false;
    }
    bool empty() const { return empty_; }
    bool ends_with_line_break() const { return !empty_ && (last_ == '\n' || last_ == '\r'); }

private:
    const IniBytesSink& sink_;
    char last_ = 0;
    bool empty_ = true;
};

// What follows the key on a replaced line before its line break ("=" and
// the written form), by the key's UTF-8 bytes.
QHash<QByteArray, QByteArray> assignments_of(const IniValueMap& values) {
    QHash<QByteArray, QByteArray> assignments;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        // A key with a lone surrogate has no UTF-8 form, and no line of a valid file holds it.
        if (!value.key().isValidUtf16()) continue;
        assignments.insert(value.key().toUtf8(), '=' + written_form(*value).toUtf8());
    }
    return assignments;
}

}  // namespace

RewriteCounts rewrite_ini_into(const QByteArray& utf8, const IniValueMap& values,
                               const std::vector<IniKeyToAdd>& additions, KeptLineBreaks kept,
                               const IniBytesSink& sink) {
    const QHash<QByteArray, QByteArray> assignments = assignments_of(values);
    const AdditionPlan plan =
        additions.empty() ? AdditionPlan{} : plan_additions(utf8, assignments, additions, kept);
    const bool crlf = kept == KeptLineBreaks::CrLf;
    const QByteArrayView crlf_break("\r\n");

    // The new text is copied from the old in runs: it differs only after the
    // key of a replaced line, at line breaks other than CR LF (CrLf) and where
    // lines are added.
    RewriteCounts counts{0, plan.added};
    Output out(sink);
    const char* copied_to = utf8.constData();  // everything before it is in the new text
    const auto copy_up_to = [&](const char* end) {
        out.append(QByteArrayView(copied_to, end - copied_to));
        copied_to = end;
    };
    Utf8Lines lines(utf8);
    NextByte equals(utf8, '=');
    Utf8Line line;
    for (qsizetype index = 0; lines.next(line); ++index) {
        const char* const text_end = line.text.data() + line.text.size();
        const char* const next_line = text_end + line.line_break.size();
        const auto key = key_part(line, equals);
        const auto assignment = key ? assignments.constFind(QByteArray::fromRawData(key->data(), key->size()))
                                    : assignments.cend();
        if (assignment != assignments.cend()) {
            // Indentation and key stay as they are; the rest of the line is replaced.
            copy_up_to(key->data() + key->size());
            out.append(*assignment);
            out.append(crlf ? crlf_break : line.line_break);
            copied_to = next_line;
            ++counts.count;
        } else if (crlf && line.line_break.size() == 1) {  // a lone LF or CR
            copy_up_to(text_end);
            out.append(crlf_break);
            copied_to = next_line;
        }
        if (const auto added = plan.after_line.constFind(index); added != plan.after_line.cend()) {
            copy_up_to(next_line);
            if (!out.ends_with_line_break()) out.append(plan.line_break);
            out.append(*added);
        }
    }
    copy_up_to(utf8.constData() + utf8.size());
    if (!plan.new_sections.isEmpty()) {
        if (!out.empty()) {
            if (!out.ends_with_line_break()) out.append(plan.line_break);
            if (!plan.ends_with_blank_line) out.append(plan.line_break);
        }
        out.append(plan.new_sections);
    }
    return counts;
}

RewrittenIni rewrite_ini(const QByteArray& utf8, const IniValueMap& values,
                         const std::vector<IniKeyToAdd>& additions, KeptLineBreaks kept) {
    RewrittenIni rewritten;
    rewritten.utf8.reserve(utf8.size() + utf8.size() / 16);
    const RewriteCounts counts = rewrite_ini_into(
        utf8, values, additions, kept, [&](QByteArrayView bytes) { rewritten.utf8.append(bytes); });
    rewritten.count = counts.count;
    rewritten.added = counts.added;
    return rewritten;
}

RewrittenIni rewrite_key_lines(const QByteArray& utf8, const IniValueMap& values) {
    return rewrite_ini(utf8, values, {}, KeptLineBreaks::CrLf);
}
