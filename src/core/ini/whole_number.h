#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

// An integer of any length. Values typed by the operator are written back as
// typed, so they are kept as decimal digits and never overflow.
class WholeNumber {
public:
    WholeNumber() = default;  // zero
    explicit WholeNumber(qint64 value);

    // `ascii_digits` is one or more of 0-9, leading zeros allowed; otherwise nullopt.
    static std::optional<WholeNumber> from_digits(bool negative, std::string_view ascii_digits);

    bool is_negative() const { return negative_; }
    // Without sign or leading zeros: "0", "10", "-7".
    QString text() const;
    // The nearest double; beyond the double range an infinity.
    double to_double() const;

    friend bool operator==(const WholeNumber&, const WholeNumber&) = default;

private:
    bool negative_ = false;     // never set for zero
    std::string digits_ = "0";  // no leading zeros
};
