/*
 * Judges typed values before a save. setting_problem checks one row, first for a line break and
 * then against the option's range, and words the first problem found. key_breaking_its_line
 * applies the same line break test to a whole set of values.
 */
#include "core/ini/setting_check.h"

#include "core/ini/number_text.h"

bool holds_line_break(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool is_outside_range(const CatalogueOption& option, const QString& value_text) {
    // Range limits are ignored for texts and booleans, even when the catalogue gives some.
    if (option.is_text() || std::holds_alternative<bool>(option.default_value)) return false;
    // Whole number options are parsed as decimals too, so "1.5" is still measured against their
    // range.
    const auto number = parse_decimal_number_text(value_text);
    if (!number) return false;
    // NaN is in no range.
    if (option.minimum && !(*number >= *option.minimum)) return true;
    // Negated because a comparison with NaN is false: "nan" is refused under a maximum of 100 but
    // passes when the option has no limit.
    if (option.maximum && !(*number <= *option.maximum)) return true;
    return false;
}

QString range_text(const CatalogueOption& option) {
    if (!option.minimum && !option.maximum) return {};
    const auto end = [](const std::optional<double>& limit, const QString& open) {
        return limit ? display_form(*limit) : open;
    };
    return end(option.minimum, QStringLiteral("-∞")) + QStringLiteral(" - ") +
           end(option.maximum, QStringLiteral("∞"));
}

std::optional<QString> setting_problem(const CatalogueOption& option, const QString& value_text) {
    // Returning here keeps it to one message per value.
    if (holds_line_break(value_text)) return QStringLiteral("%1 不能包含换行").arg(option.label);
    if (is_outside_range(option, value_text))
        return QStringLiteral("%1 超出范围 (%2)").arg(option.label, range_text(option));
    return std::nullopt;
}

std::optional<QString> key_breaking_its_line(const IniValueMap& values) {
    // Only a text can hold one; the check goes before written_form, which
    // would take the breaks out and save something other than what was typed.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (const auto* text = std::get_if<QString>(&it.value()); text && holds_line_break(*text))
            return it.key();
    return std::nullopt;
}
