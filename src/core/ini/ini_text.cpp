/*
 * Decodes INI text, splits it into lines and types the values of catalogued keys, and judges
 * whether two values mean the same setting. Reading goes from lines to key and value parts, then
 * to a boolean, a number or a text. The comparison sends texts through that same typing, so a
 * value held as text matches its counterpart read from a file.
 */
#include "core/ini/ini_text.h"

#include <QHash>
#include <QStringDecoder>
#include <cmath>
#include <variant>

#include "core/app/white_space.h"
#include "core/ini/number_text.h"

std::optional<QString> decode_utf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error instead of holding it
    // for a later call. The conversion runs when the result becomes a QString, so hasError() means
    // something only after that.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::vector<IniLine> split_ini_lines(const QString& text) {
    std::vector<IniLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.push_back({text.mid(start, i - start), true});
        // Skipping the LF makes "a\r\nb" two lines instead of three.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back({text.mid(start), false});
    return lines;
}

std::optional<KeyLine> parse_key_line(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return std::nullopt;
    qsizetype indent = 0;
    while (is_white_space(line[indent].unicode())) ++indent;  // stops at "=" at the latest
    // "  Key = 5" gives the indentation "  ", the key "Key" and the untrimmed value " 5".
    return KeyLine{line.left(indent), trim_white_space(line.left(equals)), line.mid(equals + 1)};
}

IniValue value_read_from_file(const QString& value_part) {
    const QString value = trim_white_space(value_part);
    const QString lower = value.toLower();
    if (lower == QStringLiteral("true")) return true;
    if (lower == QStringLiteral("false")) return false;
    // Digits alone also become a double here: "15" reads as 15.0, not as a WholeNumber.
    if (const auto number = parse_decimal_number_text(value)) return *number;
    return value;
}

namespace {

// A value as it compares: a boolean, a number or a text.
using SettingValue = std::variant<bool, double, QString>;

SettingValue setting_value(const IniValue& value) {
    struct Convert {
        SettingValue operator()(bool b) const { return b; }
        SettingValue operator()(const WholeNumber& n) const { return n.to_double(); }
        SettingValue operator()(double d) const { return d; }
        // A text as the reader types it: "True" is a boolean, "15.0" a number.
        SettingValue operator()(const QString& text) const {
            const IniValue read = value_read_from_file(text);
            if (const QString* read_text = std::get_if<QString>(&read)) return *read_text;
            // A text result has already returned, so this second visit meets a boolean or number
            // and the recursion ends.
            return std::visit(*this, read);
        }
    };
    return std::visit(Convert{}, value);
}

}  // namespace

bool same_setting(const IniValue& a, const IniValue& b) {
    const SettingValue x = setting_value(a);
    const SettingValue y = setting_value(b);
    const double* x_number = std::get_if<double>(&x);
    const double* y_number = std::get_if<double>(&y);
    // NaN is unequal to itself, so the plain comparison below would call two NaN settings
    // different.
    if (x_number && y_number && std::isnan(*x_number)) return std::isnan(*y_number);
    return x == y;
}

IniValueMap read_catalogue_values(const QString& text, const OptionCatalogue& catalogue) {
    QHash<QString, QString> first_value;
    for (const IniLine& line : split_ini_lines(text)) {
        const auto key_line = parse_key_line(line.text);
        // With "Key=" before "Key=5" the value is "5"; a value part of spaces is not empty and
        // does count.
        if (key_line && !key_line->value.isEmpty() && !first_value.contains(key_line->key))
            first_value.insert(key_line->key, key_line->value);
    }
    IniValueMap values;
    for (const CatalogueSection& section : catalogue) {
        for (const CatalogueOption& option : section.options) {
            // A key catalogued twice is inserted twice, so its later option decides the typing.
            const auto found = first_value.constFind(option.key);
            if (found == first_value.cend()) continue;
            // A text option's value is whatever follows "=", spaces and all:
            // a message of the day that reads as a number is still a message.
            values.insert(option.key, option.is_text() ? IniValue(*found) : value_read_from_file(*found));
        }
    }
    return values;
}
