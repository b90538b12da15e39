/*
 * Keeps an integer as a sign and decimal digits, so its length is limited by memory alone. Both
 * ways of building one strip leading zeros and leave zero unsigned; the defaulted comparison needs
 * this, as it compares sign and digits literally.
 */
#include "core/ini/whole_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

WholeNumber::WholeNumber(qint64 value) {
    negative_ = value < 0;
    // Through unsigned arithmetic, so the most negative value has a magnitude too.
    quint64 magnitude = negative_ ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    // For -5 the unsigned subtraction wraps round to 5, so the digits are "5" and the sign stands
    // apart.
    digits_ = std::to_string(magnitude);
}

std::optional<WholeNumber> WholeNumber::from_digits(bool negative, std::string_view ascii_digits) {
    if (ascii_digits.empty()) return std::nullopt;
    // A sign or space among the digits is refused; the caller has to take them off first.
    for (const char c : ascii_digits)
        if (c < '0' || c > '9') return std::nullopt;
    const std::size_t first = ascii_digits.find_first_not_of('0');
    WholeNumber number;
    // Nothing but zeros: "000" gives the default zero, and the requested sign is dropped so that
    // -0 equals 0.
    if (first == std::string_view::npos) return number;
    number.digits_.assign(ascii_digits.substr(first));
    number.negative_ = negative;
    return number;
}

QString WholeNumber::text() const {
    const QString digits = QString::fromLatin1(digits_.data(), static_cast<qsizetype>(digits_.size()));
    return negative_ ? QLatin1Char('-') + digits : digits;
}

double WholeNumber::to_double() const {
    double value = 0;
    // On a range error from_chars leaves value untouched, at 0, hence the infinity set below.
    const auto [end, error] = std::from_chars(digits_.data(), digits_.data() + digits_.size(), value);
    (void)end;
    // Only a magnitude too large for a double can be out of range here.
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
    return negative_ ? -value : value;
}
