#pragma once

#include <QString>
#include <optional>

#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"

// What a save refuses in a value typed for an option, before any file is touched.

// A line break (CR or LF) would end the INI line inside the value and make the
// rest of it a line of its own.
bool holds_line_break(const QString& text);

// Whether a row's value text is a number outside the option's documented
// range. A text that is no number is not judged here: it is saved as typed.
bool is_outside_range(const CatalogueOption& option, const QString& value_text);

// "0 - 100"; an open end is "∞" ("0 - ∞"). Empty without a range.
QString range_text(const CatalogueOption& option);

// Why `value_text` cannot be saved for `option`, as the save's box lists it:
// "{label} 超出范围 ({min} - {max})" or "{label} 不能包含换行"; nothing when it can.
std::optional<QString> setting_problem(const CatalogueOption& option, const QString& value_text);

// The first key in `values` whose value holds a line break, if any:
// the writers refuse such a save whole.
std::optional<QString> key_breaking_its_line(const IniValueMap& values);
