// libFuzzer target: random bytes as an INI working copy. Reading and
// rewriting must not crash, and a rewrite changes exactly the lines of the
// keys it is given; every other line keeps its text. An edit that keeps line
// breaks keeps every other byte, and the keys it adds read back as written.

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/ini/ini_rewrite.h"
#include "core/ini/ini_text.h"
#include "core/ini/number_text.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

bool same_double(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}

// Written forms read back as the same number.
void check_number_texts(const QString& text) {
    if (const auto number = parse_decimal_number_text(text)) {
        const auto again = parse_decimal_number_text(written_form(*number));
        check(again && same_double(*again, *number));
    }
    if (const auto whole = parse_whole_number_text(text))
        check(parse_whole_number_text(whole->text()) == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto text = decode_utf8(bytes);
    check(text.has_value() == bytes.isValidUtf8());
    if (!text) return 0;

    // The reader's values, plus every other key line's key with a text, so that
    // keys of every shape (odd white space, marks, brackets) get rewritten too.
    IniValueMap values = read_catalogue_values(*text, game_ini_catalogue());
    const std::vector<IniLine> lines = split_ini_lines(*text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check_number_texts(lines[i].text);
        if (const auto key_line = parse_key_line(lines[i].text); key_line && i % 2 == 0)
            values.insert(key_line->key, value_read_from_file(key_line->value));
    }

    // The rewrite works on the bytes; the lines of the decoded text are the model it must follow.
    const RewrittenIni rewritten = rewrite_key_lines(bytes, values);
    const auto rewritten_text = decode_utf8(rewritten.utf8);
    check(rewritten_text.has_value());
    const std::vector<IniLine> out = split_ini_lines(*rewritten_text);
    check(out.size() == lines.size());
    int count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto key_line = parse_key_line(lines[i].text);
        if (key_line && values.contains(key_line->key)) {
            ++count;
            check(out[i].text == key_line->indentation + key_line->key + QLatin1Char('=') +
                                     written_form(values.value(key_line->key)));
            check(out[i].has_break);
        } else {
            check(out[i].text == lines[i].text);
            check(out[i].has_break == lines[i].has_break);
        }
    }
    check(count == rewritten.count);
    // Every line break written is CR LF.
    const qsizetype breaks = rewritten.utf8.count("\r\n");
    check(rewritten.utf8.count('\r') == breaks && rewritten.utf8.count('\n') == breaks);

    // Kept as they are, lines that are not replaced are the file's own bytes.
    check(rewrite_ini(bytes, {}, {}, KeptLineBreaks::AsTheyAre).utf8 == bytes);
    // The keys of the first catalogue section, in a section named by the data
    // or in a usual one, and the file's first key; all read back as written.
    std::vector<IniKeyToAdd> additions;
    const QString named_section = lines.empty() ? QString() : lines.front().text.mid(1, 8);
    for (const CatalogueOption& option : game_ini_catalogue().front().options) {
        additions.push_back(
            {option.key, additions.size() % 2 ? named_section : QStringLiteral("ServerSettings")});
        values.insert(option.key, 2.5);
    }
    for (const IniLine& line : lines)
        if (const auto key_line = parse_key_line(line.text); key_line && values.contains(key_line->key)) {
            additions.push_back({key_line->key, named_section});
            break;
        }
    for (const KeptLineBreaks kept : {KeptLineBreaks::AsTheyAre, KeptLineBreaks::CrLf}) {
        const RewrittenIni edited = rewrite_ini(bytes, values, additions, kept);
        const auto edited_text = decode_utf8(edited.utf8);
        check(edited_text.has_value());
        const std::vector<IniLine> edited_lines = split_ini_lines(*edited_text);
        check(edited_lines.size() >= lines.size() + edited.added);
        // The file's lines stay in their order, none lost among the added ones.
        std::size_t at = 0;
        int replaced = 0;
        for (const IniLine& line : lines) {
            const auto key_line = parse_key_line(line.text);
            const bool replaces = key_line && values.contains(key_line->key);
            replaced += replaces;
            const QString expected = replaces ? key_line->indentation + key_line->key + QLatin1Char('=') +
                                                    written_form(values.value(key_line->key))
                                              : line.text;
            while (at < edited_lines.size() && edited_lines[at].text != expected) ++at;
            check(at < edited_lines.size());
            ++at;
        }
        check(edited.count == replaced);
        const IniValueMap read_back = read_catalogue_values(*edited_text, game_ini_catalogue());
        for (const CatalogueOption& option : game_ini_catalogue().front().options)
            check(read_back.value(option.key) == IniValue(2.5));
    }
    return 0;
}
