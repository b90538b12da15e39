/*
 * Converts between the texts of INI values and numbers in both directions. Reading first reduces a
 * text to ASCII with plain digits, then recognises the words for infinity and NaN or checks the
 * shape of a decimal number before converting it. Writing starts from the shortest digits that
 * read back as the same double and lays them out in fixed or exponent notation. The conversions
 * keep no state and do not use the locale, so a number's text always has a dot as its decimal
 * point.
 */
#include "core/ini/number_text.h"

#include <QChar>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "core/app/white_space.h"

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// Only `text` is folded, so `lower_word` must already be in lower case.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

// The trimmed text in ASCII, each decimal digit as its ASCII digit and the
// underscores between digits dropped. nullopt when it holds any other
// character beyond ASCII, or an underscore that does not stand between two
// digits; such a text is no number of either kind.
std::optional<std::string> ascii_number_text(const QString& text) {
    const QString trimmed = trim_white_space(text);
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        char32_t c = trimmed[i].unicode();
        // A digit beyond the 16-bit range arrives as two surrogates and has to be joined before
        // its value can be looked up. A lone surrogate stays as it is, has no digit value and so
        // rejects the text.
        if (QChar::isHighSurrogate(c) && i + 1 < trimmed.size() && trimmed[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(trimmed[i], trimmed[i + 1]);
            ++i;
        }
        // Any ASCII character passes here, letters included; the parsers that take the result
        // reject what does not fit.
        if (c < 0x80) {
            ascii.push_back(static_cast<char>(c));
            continue;
        }
        const int digit = decimal_digit_value(c);
        if (digit < 0) return std::nullopt;
        ascii.push_back(static_cast<char>('0' + digit));
    }

    // The underscores are checked after the digits are converted, so digits of other scripts count
    // as their neighbours too. "1_000" becomes "1000", while "_1", "1_" and "1__0" give nullopt.
    std::string result;
    result.reserve(ascii.size());
    char previous = '\0';
    for (const char c : ascii) {
        if (c == '_') {
            if (!is_ascii_digit(previous)) return std::nullopt;
        } else {
            if (previous == '_' && !is_ascii_digit(c)) return std::nullopt;
            result.push_back(c);
        }
        previous = c;
    }
    if (previous == '_') return std::nullopt;
    return result;
}

// Splits off an optional sign.
std::string_view without_sign(std::string_view text, bool& negative) {
    // At most one sign is taken: "+-5" leaves "-5", which then fails for want of a leading digit.
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    return text;
}

std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    return end - from;
}

// The power of ten of the first significant digit of a mantissa and exponent
// that is not zero; it tells an overflow from an underflow. Huge exponents
// saturate.
long long decimal_exponent(std::string_view integer, std::string_view fraction, std::string_view exponent) {
    // For "1e400" the result is 400 + 1 - 0 - 1 = 400; for "0.001e-400" it is -400 - 2 - 1 = -403,
    // the two zeros after the dot being counted.
    long long power = 0;
    bool negative_exponent = false;
    exponent = without_sign(exponent, negative_exponent);
    for (const char c : exponent) {
        // The cap keeps an exponent of any length from overflowing the long long, yet leaves it
        // large enough to dwarf the digits of a real text.
        power = std::min(power * 10 + (c - '0'), 1'000'000'000'000LL);
    }
    if (negative_exponent) power = -power;
    const std::size_t first = integer.find_first_not_of('0');
    if (first != std::string_view::npos) return power + static_cast<long long>(integer.size() - first) - 1;
    return power - static_cast<long long>(fraction.find_first_not_of('0')) - 1;
}

// The shape is checked by hand before the conversion, since std::from_chars would stop quietly at
// the first character it cannot use. "5.", ".5" and "1.5e3" pass; ".", "1e" and "1.5x" do not.
std::optional<double> parse_mantissa_and_exponent(std::string_view signed_text) {
    bool negative = false;
    const std::string_view text = without_sign(signed_text, negative);
    const std::size_t integer_digits = count_digits(text, 0);
    std::size_t at = integer_digits;
    std::size_t fraction_digits = 0;
    if (at < text.size() && text[at] == '.') {
        fraction_digits = count_digits(text, at + 1);
        at += 1 + fraction_digits;
    }
    if (integer_digits + fraction_digits == 0) return std::nullopt;
    std::string_view exponent;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        exponent = text.substr(at + 1);
        bool negative_exponent = false;
        if (!is_ascii_digits(without_sign(exponent, negative_exponent))) return std::nullopt;
        // The exponent's digits were checked to the very end, so nothing is left over for the test
        // below.
        at = text.size();
    }
    if (at != text.size()) return std::nullopt;

    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars takes no leading "+", so it gets the text without its sign. The sign is put
    // back at the end, which also turns "-0" into negative zero.
    const auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range leaves `value` alone: the magnitude is beyond the largest
        // double or below the smallest.
        const long long power = decimal_exponent(
            text.substr(0, integer_digits),
            text.substr(integer_digits + (fraction_digits ? 1 : 0), fraction_digits), exponent);
        // "1e400" becomes infinity and "1e-400" becomes zero, so a number of valid shape is still
        // a number however extreme it is.
        value = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Shortest round-trip digits of a finite double and the power of ten of the first one.
struct ShortestDigits {
    bool negative;
    std::string digits;
    // The power of ten of the first digit: 12.5 has the digits "125" and the exponent 1.
    int exponent;
};

// The value must be finite, because the text of an infinity or NaN has no exponent to split at;
// written_form_of_double deals with those first.
ShortestDigits shortest_digits(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));  // like "-1.25e-05"
    ShortestDigits out{false, {}, 0};
    if (text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    for (const char c : text.substr(0, e))
        if (c != '.') out.digits.push_back(c);
    std::string_view exponent = text.substr(e + 1);
    // std::from_chars reads a minus sign but not a plus sign.
    if (exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), out.exponent);
    return out;
}

QString written_form_of_double(double value) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    const ShortestDigits d = shortest_digits(value);
    std::string out = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    // Fixed notation covers 0.0001 up to just below 1e16. Beyond those ends 0.00001 is written
    // "1e-05" and 1e16 is written "1e+16".
    if (d.exponent >= -4 && d.exponent <= 15) {
        if (d.exponent < 0) {
            out += "0.";
            // 0.05 has the digit "5" and the exponent -2, so one zero goes between "0." and the
            // digit.
            out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
            out += d.digits;
        } else {
            const int integer_digits = d.exponent + 1;
            if (count <= integer_digits) {
                // 1500 has the digits "15" and the exponent 3: two zeros fill up the four integer
                // digits, giving "1500.0". The ".0" keeps the value a decimal number when
                // value_for_save types the text again.
                out += d.digits;
                out.append(static_cast<std::size_t>(integer_digits - count), '0');
                out += ".0";
            } else {
                // 12.5 has more digits than its two integer places, so "125" is cut into "12" and
                // "5".
                out += d.digits.substr(0, static_cast<std::size_t>(integer_digits));
                out += '.';
                out += d.digits.substr(static_cast<std::size_t>(integer_digits));
            }
        }
    } else {
        out += d.digits.front();
        if (count > 1) {
            out += '.';
            out += d.digits.substr(1);
        }
        out += d.exponent < 0 ? "e-" : "e+";
        const std::string power = std::to_string(std::abs(d.exponent));
        // The exponent has at least two digits, as in "1.5e-07"; a longer one such as "1e+100"
        // stays as it is.
        if (power.size() < 2) out += '0';
        out += power;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace

// isDigit accepts decimal digits only, so a superscript two gives -1.
int decimal_digit_value(char32_t c) { return QChar::isDigit(c) ? QChar::digitValue(c) : -1; }

std::optional<double> parse_decimal_number_text(const QString& text) {
    const std::optional<std::string> ascii = ascii_number_text(text);
    if (!ascii) return std::nullopt;
    bool negative = false;
    const std::string_view unsigned_text = without_sign(*ascii, negative);
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_ascii_case(unsigned_text, "inf") ||
        equals_ignoring_ascii_case(unsigned_text, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_ignoring_ascii_case(unsigned_text, "nan"))
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    // The text goes on with its sign, because parse_mantissa_and_exponent splits the sign off
    // itself.
    return parse_mantissa_and_exponent(*ascii);
}

std::optional<WholeNumber> parse_whole_number_text(const QString& text) {
    const std::optional<std::string> ascii = ascii_number_text(text);
    if (!ascii) return std::nullopt;
    bool negative = false;
    const std::string_view digits = without_sign(*ascii, negative);
    // The digits go to WholeNumber as text and never through a double, which could not hold a long
    // number exactly.
    return WholeNumber::from_digits(negative, digits);
}

std::optional<double> parse_numeric_text(const QString& text) {
    const std::optional<double> number = parse_decimal_number_text(text);
    // This refuses "inf" and "nan", and also "1e400", which parses to infinity.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

bool is_numeric_text(const QString& text) { return parse_numeric_text(text).has_value(); }

QString written_form(const IniValue& value) {
    struct Writer {
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(const WholeNumber& n) const { return n.text(); }
        QString operator()(double d) const { return written_form_of_double(d); }
        // A value is one line: a line break pasted into a row must not add
        // lines, sections or keys to the file.
        QString operator()(const QString& text) const {
            return QString(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        }
    };
    return std::visit(Writer{}, value);
}

// Differs from written_form in two ways: booleans are capitalised, and a text keeps its line
// breaks. The reader ignores the case of booleans, so both spellings mean the same.
QString text_form(const IniValue& value) {
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const QString* text = std::get_if<QString>(&value)) return *text;
    return written_form(value);
}

QString display_form(double number) {
    if (!std::isfinite(number) || number != std::trunc(number)) return written_form_of_double(number);
    // Negative zero equals 0 too and would otherwise come out as "-0".
    if (number == 0) return QStringLiteral("0");
    // Every double of this size is an integer; fixed notation without a
    // fraction gives its exact digits (up to 309 of them).
    char buffer[400];
    const auto result =
        std::to_chars(std::begin(buffer), std::end(buffer), number, std::chars_format::fixed, 0);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// The dot decides the kind: "15" is tried as a whole number only and "15.0" as a decimal number
// only, so "1e5" or "inf" never becomes a double here. What fails its test, such as "1.2.3" or
// "True", is returned as the text it was, untrimmed.
IniValue value_for_save(const QString& value_text) {
    if (value_text.contains(QLatin1Char('.'))) {
        if (const auto number = parse_decimal_number_text(value_text)) return *number;
    } else if (const auto whole = parse_whole_number_text(value_text)) {
        return *whole;
    }
    return value_text;
}
