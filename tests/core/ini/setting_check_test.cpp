/*
 * Checks the verdict on a typed setting value: setting_problem gives nothing when the text may be
 * kept, otherwise a message that starts with the option's label. Numbers are held against the
 * option's range, and line breaks are refused whatever the option's type.
 */
#include "core/ini/setting_check.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// A bound of nullopt leaves that side open. The fixed label is what the expected messages begin
// with.
CatalogueOption option(IniValue default_value, std::optional<double> minimum, std::optional<double> maximum) {
    CatalogueOption o;
    o.key = QStringLiteral("Key");
    o.label = QStringLiteral("难度");
    o.default_value = std::move(default_value);
    o.minimum = minimum;
    o.maximum = maximum;
    return o;
}

TEST(SettingCheck, NumbersOutsideTheRangeAreNamedWithIt) {
    const CatalogueOption decimal = option(1.0, 0.0, 5.0);
    const CatalogueOption whole = option(WholeNumber(70), 1.0, std::nullopt);
    struct Case {
        const CatalogueOption* option;
        const char* text;
        const char* problem;  // nullptr: none
    };
    // Both ends belong to the range: 5.0 passes and 5.0001 does not. "nan" needs care, as it
    // compares false with either bound, so testing only for below or above would let it through.
    const Case cases[] = {
        {&decimal, "0", nullptr},
        {&decimal, "5.0", nullptr},
        {&decimal, " 2.5 ", nullptr},
        {&decimal, "5.0001", "难度 超出范围 (0 - 5)"},
        {&decimal, "-0.5", "难度 超出范围 (0 - 5)"},
        {&decimal, "1e3", "难度 超出范围 (0 - 5)"},
        {&decimal, "nan", "难度 超出范围 (0 - 5)"},
        {&decimal, "５.５", "难度 超出范围 (0 - 5)"},  // full-width digits are digits
        {&decimal, "abc", nullptr},                    // no number: saved as typed, as always
        {&decimal, "", nullptr},
        {&whole, "0", "难度 超出范围 (1 - ∞)"},
        {&whole, "1000000", nullptr},
    };
    for (const Case& c : cases) {
        const auto problem = setting_problem(*c.option, QString::fromUtf8(c.text));
        if (c.problem) {
            ASSERT_TRUE(problem.has_value()) << c.text;
            EXPECT_EQ(*problem, QString::fromUtf8(c.problem)) << c.text;
        } else {
            // The streamed part runs only when the check fails, so problem holds a value whenever
            // it is dereferenced.
            EXPECT_FALSE(problem.has_value()) << c.text << ": " << problem->toStdString();
        }
    }
    // A missing bound is shown as infinity; with both missing there is no range text.
    EXPECT_EQ(range_text(option(1.0, std::nullopt, 0.5)), QStringLiteral("-∞ - 0.5"));
    EXPECT_EQ(range_text(option(1.0, std::nullopt, std::nullopt)), QString());
}

TEST(SettingCheck, TextHoldsAnythingButALineBreak) {
    CatalogueOption message = option(QString(), std::nullopt, std::nullopt);
    message.label = QStringLiteral("每日消息");
    // U+2028 and U+0085 separate lines in Unicode but are accepted here; only \n and \r count as
    // breaks.
    for (const char* fine : {"", "  欢迎 = 1 ; \"x\" \\n", "\t\u2028\u0085"})
        EXPECT_FALSE(setting_problem(message, QString::fromUtf8(fine)).has_value()) << fine;
    for (const char* broken : {"a\nb", "a\r", "\r\n"})
        EXPECT_EQ(setting_problem(message, QString::fromUtf8(broken)),
                  QStringLiteral("每日消息 不能包含换行"));
    // A number row holding a pasted line break is refused the same way.
    EXPECT_EQ(setting_problem(option(1.0, 0.0, 5.0), QStringLiteral("9\n")),
              QStringLiteral("难度 不能包含换行"));
}

}  // namespace
