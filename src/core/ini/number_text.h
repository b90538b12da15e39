#pragma once

#include <QString>

#include <optional>

#include "core/ini/ini_value.h"

// Which texts count as numbers and how numbers are written, shared by the INI
// reader and writer, the setting rows and the tabs' save.
//
// A number text is trimmed first (white space as trim_white_space knows it).
// Then: an optional sign, and digits with at most one underscore between two
// digits (ignored). Any Unicode decimal digit counts as its digit: "１２" and
// "١٢" are 12; the full-width full stop is not a decimal point.

// Decimal number text: a mantissa (digits, "digits.", "digits.digits" or
// ".digits") with an optional exponent (e or E, optional sign, digits), or
// inf, infinity or nan in any letter case, after the optional sign. The value
// is the nearest double; beyond the double range an infinity, below it a zero.
std::optional<double> parse_decimal_number_text(const QString& text);

// Whole number text: digits only after the optional sign; leading zeros
// allowed, no size limit.
std::optional<WholeNumber> parse_whole_number_text(const QString& text);

// A decimal number text with a finite value: what a setting row takes as a number.
std::optional<double> parse_numeric_text(const QString& text);
bool is_numeric_text(const QString& text);

// What goes after "=" in the file:
// - whole number: digits, "-" when negative, no leading zeros ("010" and "+10" give "10");
// - decimal number: the shortest digits that read back as the same double,
//   positional when the power of ten of the first digit is -4 to 15, with at
//   least one digit after the point ("0.0001", "100.0"), else exponent form
//   with at least two exponent digits ("1e-05", "1.5e+16"); "inf", "-inf",
//   "nan", "-0.0";
// - text: itself;
// - boolean: "true" or "false", as the toggle rows write it.
QString written_form(const IniValue& value);

// The text a setting row is built from: "True" or "False" for a boolean,
// otherwise the written form.
QString text_form(const IniValue& value);

// How a setting row shows a number: a whole number as its exact integer
// digits ("300" for 300.0, "0" for -0.0, "100000000000000000000" for 1e20),
// anything else in its written form ("0.2", "1e-05").
QString display_form(double number);

// What a tab's save makes of a row's value text: a text holding "." that is a
// decimal number text gives that number, a text without "." that is a whole
// number text gives that whole number, anything else stays text.
IniValue value_for_save(const QString& value_text);

// The value 0-9 of a Unicode decimal digit (general category Nd), else -1.
int decimal_digit_value(char32_t c);
