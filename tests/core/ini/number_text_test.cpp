/*
 * Checks how numbers in INI texts are read and written, first against a JSON table and then
 * against short lists with one rule per row. The table holds doubles as hex bit patterns, which
 * from_bits turns back into values and same_double compares exactly, so no decimal conversion in
 * the test itself can hide a rounding difference. The table tests share one parsed copy through
 * reference() and demand a minimum number of entries, because a loop over an empty table would
 * pass. The list tests need no fixture and mostly pass their literals through u().
 */
#include "core/ini/number_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/app/white_space.h"
#include "support/qt_print.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

// Unlike QString::fromUtf8, keeps a leading U+FEFF.
QString u(const char* utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArray(utf8));
}

// Takes the 64 bits as hex digits, so 3ff0000000000000 is 1.0.
double from_bits(const QString& hex) { return std::bit_cast<double>(hex.toULongLong(nullptr, 16)); }

// Same double, bit for bit; any not-a-number with the same sign counts as the same.
bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    // Comparing with == would call 0.0 and -0.0 equal; their bits differ in the sign.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

// The reference table, written by an independent implementation of the same
// rules (see fixtures/make_number_texts.py).
const QJsonObject& reference() {
    static const QJsonObject table = [] {
        QFile file(QStringLiteral(NUMBER_TEXTS_FIXTURE));
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot open the number text table");
        // Malformed JSON gives an empty object here, not an error; the checks on the table's
        // contents then fail.
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return table;
}

TEST(NumberTextReference, TextsReadAsTheReferenceReadsThem) {
    const QJsonArray texts = reference().value(QStringLiteral("texts")).toArray();
    ASSERT_GT(texts.size(), 2000);
    int decimals = 0;
    for (const auto& item : texts) {
        const QJsonObject entry = item.toObject();
        const QString text = entry.value(QStringLiteral("text")).toString();
        const std::string shown = text.toStdString();

        const auto decimal = parse_decimal_number_text(text);
        const QJsonValue expected_decimal = entry.value(QStringLiteral("decimal"));
        // JSON null marks a text that must be refused. A missing key is undefined rather than
        // null, so it would take the other branch.
        if (expected_decimal.isNull()) {
            EXPECT_FALSE(decimal.has_value()) << shown;
            EXPECT_FALSE(is_numeric_text(text)) << shown;
        } else {
            ASSERT_TRUE(decimal.has_value()) << shown;
            ++decimals;
            const double expected = from_bits(expected_decimal.toString());
            EXPECT_TRUE(same_double(*decimal, expected)) << shown << " gives " << *decimal;
            EXPECT_EQ(written_form(*decimal), entry.value(QStringLiteral("written")).toString()) << shown;
            // Numeric is narrower than readable: "inf", "nan" and an overflowing "1e400" do parse,
            // yet are not numeric texts.
            EXPECT_EQ(is_numeric_text(text), std::isfinite(expected)) << shown;
        }

        // Checked apart from the decimal reading, since a text such as "1.0" has a decimal value
        // but no whole one.
        const auto whole = parse_whole_number_text(text);
        const QJsonValue expected_whole = entry.value(QStringLiteral("whole"));
        if (expected_whole.isNull()) {
            EXPECT_FALSE(whole.has_value()) << shown;
        } else {
            ASSERT_TRUE(whole.has_value()) << shown;
            // Compared as text because a whole number may have more digits than a double or a
            // 64-bit integer can hold.
            EXPECT_EQ(written_form(*whole), expected_whole.toString()) << shown;
        }
    }
    // Guards against a table made up almost wholly of refused texts, which would leave the value
    // checks above unused.
    EXPECT_GT(decimals, 1000);
}

TEST(NumberTextReference, DoublesAreWrittenAndShownAsTheReferenceDoes) {
    const QJsonArray doubles = reference().value(QStringLiteral("doubles")).toArray();
    ASSERT_GT(doubles.size(), 1000);
    for (const auto& item : doubles) {
        const QJsonObject entry = item.toObject();
        const double value = from_bits(entry.value(QStringLiteral("bits")).toString());
        const QString written = entry.value(QStringLiteral("written")).toString();
        EXPECT_EQ(written_form(value), written) << written.toStdString();
        EXPECT_EQ(text_form(value), written) << written.toStdString();
        // The display text is optional; without this test a missing one would be compared as an
        // empty string.
        if (entry.contains(QStringLiteral("display"))) {
            EXPECT_EQ(display_form(value), entry.value(QStringLiteral("display")).toString())
                << written.toStdString();
        }
    }
}

TEST(NumberTextReference, DecimalDigitsAndWhiteSpaceAreTheReferencesSets) {
    // One slot for each code point up to U+10FFFF; -1 stands for "not a digit", the same answer
    // decimal_digit_value has to give.
    std::vector<int> digit(0x110000, -1);
    for (const auto& run : reference().value(QStringLiteral("decimal_digit_runs")).toArray()) {
        const QJsonArray r = run.toArray();
        // A run is first code point, last code point (included) and the value of the first. A run
        // of 48, 57, 0 would give code point 55 the value 0 + (55 - 48) = 7.
        for (int c = r[0].toInt(); c <= r[1].toInt(); ++c) digit[c] = r[2].toInt() + (c - r[0].toInt());
    }
    std::vector<bool> space(0x110000, false);
    for (const auto& c : reference().value(QStringLiteral("white_space")).toArray()) space[c.toInt()] = true;

    int digits = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        // Surrogates are halves of UTF-16 pairs, not characters, so neither function is asked
        // about them.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        ASSERT_EQ(decimal_digit_value(c), digit[c]) << "U+" << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(is_white_space(c), space[c]) << "U+" << std::hex << static_cast<unsigned>(c);
        digits += digit[c] >= 0;
    }
    EXPECT_GT(digits, 600);
}

TEST(NumberText, DecimalTexts) {
    // The literal around the 7 is split because a hex escape takes every hex digit that follows:
    // "\x1c7" would be a single escape.
    const std::pair<const char*, double> valid[] = {
        {"1", 1.0},
        {" -2.5\t", -2.5},
        {"+.5", 0.5},
        {"1.", 1.0},
        {"1_000.000_1", 1000.0001},
        {"1e-05", 0.00001},
        {"1E+3", 1000.0},
        {"١٢.٥", 12.5},
        {"１２", 12.0},
        {"\u3000\x1c"
         "7\x1f\u3000",
         7.0},
        {"1e400", INF},
        {"-1e400", -INF},
        {"InFiNiTy", INF},
        {"-inf", -INF},
        {"9007199254740993", 9007199254740992.0},  // halfway: to even
    };
    for (const auto& [text, value] : valid) {
        const auto parsed = parse_decimal_number_text(u(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_TRUE(same_double(*parsed, value)) << text;
    }
    EXPECT_TRUE(same_double(*parse_decimal_number_text(QStringLiteral("-0")), -0.0));
    // Too small for a double, so it becomes zero but keeps its minus sign.
    EXPECT_TRUE(same_double(*parse_decimal_number_text(QStringLiteral("-1e-400")), -0.0));
    EXPECT_TRUE(std::isnan(*parse_decimal_number_text(QStringLiteral("NaN"))));

    // An underscore must stand between two digits. Full-width digits count, but the full-width
    // stop is no decimal point, and U+200B and U+FEFF are not white space to be trimmed.
    for (const char* text : {"",        " ",    ".",       "+",       "-",    "1e",    "e5",       "1_",
                             "_1",      "1__0", "1_.5",    "1e_5",    "0x10", "1.2.3", "１２．５", "nan(1)",
                             "infinit", "1 2",  "\u200b1", "\ufeff1", "abc",  "yes"})
        EXPECT_FALSE(parse_decimal_number_text(u(text)).has_value()) << text;
}

TEST(NumberText, WholeTexts) {
    const std::pair<const char*, const char*> valid[] = {
        {"0", "0"},
        {"007", "7"},
        {"+10", "10"},
        {"-0", "0"},
        {" -1_000 ", "-1000"},
        {"१२३", "123"},
        {"１２", "12"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& [text, written] : valid) {
        const auto parsed = parse_whole_number_text(u(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->text(), u(written)) << text;
    }
    // The form decides, not the value: "1.0" and "1e5" are refused although both amount to whole
    // numbers.
    for (const char* text : {"", "+", "1.0", "1e5", "1_", "_1", "1__0", "inf", "0x10", "1 2"})
        EXPECT_FALSE(parse_whole_number_text(u(text)).has_value()) << text;

    EXPECT_EQ(WholeNumber(-42).text(), QStringLiteral("-42"));
    // The lowest 64-bit value has no positive counterpart, so negating it to get at its digits
    // would overflow.
    EXPECT_EQ(WholeNumber(std::numeric_limits<qint64>::min()).text(), QStringLiteral("-9223372036854775808"));
    // 2^53 + 1 lies halfway between two doubles and goes to the even one, as in the decimal
    // reading.
    EXPECT_EQ(parse_whole_number_text(QStringLiteral("9007199254740993"))->to_double(), 9007199254740992.0);
    // 400 nines are far above the largest double, about 1.8e308; the conversion gives infinity
    // instead of failing.
    EXPECT_EQ(parse_whole_number_text(QString(400, QLatin1Char('9')))->to_double(), INF);
    EXPECT_EQ(parse_whole_number_text(QLatin1Char('-') + QString(400, QLatin1Char('9')))->to_double(), -INF);
}

TEST(NumberText, NumericTexts) {
    for (const char* text : {"0", "-5", "0.", ".5", "1e-05", " 150 ", "1e308"})
        EXPECT_TRUE(is_numeric_text(u(text))) << text;
    for (const char* text : {"", "-", ".", "0.5e", "abc", "inf", "-Infinity", "nan", "1e400", "True"})
        EXPECT_FALSE(is_numeric_text(u(text))) << text;
    EXPECT_EQ(parse_numeric_text(QStringLiteral("0.5")), 0.5);
}

TEST(NumberText, WrittenTextAndDisplayForms) {
    // Each row is value, written form, text form; the two forms differ only for booleans. Doubles
    // keep a ".0" and change to an exponent from 1e16 up and below 0.0001.
    const std::tuple<IniValue, const char*, const char*> forms[] = {
        {true, "true", "True"},
        {false, "false", "False"},
        {WholeNumber(300), "300", "300"},
        {1.0, "1.0", "1.0"},
        {0.2, "0.2", "0.2"},
        {100.0, "100.0", "100.0"},
        {1e15, "1000000000000000.0", "1000000000000000.0"},
        {1e16, "1e+16", "1e+16"},
        {1.5e16, "1.5e+16", "1.5e+16"},
        {0.0001, "0.0001", "0.0001"},
        {0.00001, "1e-05", "1e-05"},
        {1.5e-5, "1.5e-05", "1.5e-05"},
        {-0.0, "-0.0", "-0.0"},
        {-INF, "-inf", "-inf"},
        {QStringLiteral(" x "), " x ", " x "},
        {QString(), "", ""},
    };
    for (const auto& [value, written, text] : forms) {
        EXPECT_EQ(written_form(value), u(written)) << written;
        EXPECT_EQ(text_form(value), u(text)) << written;
    }

    // Display drops the ".0" and the sign of zero, and writes large whole values out in full. 1e23
    // shows the exact value of its nearest double, hence the odd digits.
    const std::pair<double, const char*> displays[] = {
        {300.0, "300"},
        {1.0, "1"},
        {-0.0, "0"},
        {0.2, "0.2"},
        {37.5, "37.5"},
        {0.00001, "1e-05"},
        {1e16, "10000000000000000"},
        {1e20, "100000000000000000000"},
        {1e23, "99999999999999991611392"},
        {-42.0, "-42"},
    };
    for (const auto& [number, shown] : displays) EXPECT_EQ(display_form(number), u(shown)) << shown;
}

TEST(NumberText, ValueForSave) {
    // Only plain digits with an optional sign or point become numbers. "1e-05" and "inf" stay text
    // although parse_decimal_number_text reads both.
    const std::pair<const char*, IniValue> cases[] = {
        {"2.50", 2.5},
        {"1.0", 1.0},
        {"007", WholeNumber(7)},
        {"+3", WholeNumber(3)},
        {"-0", WholeNumber(0)},
        {"1.2.3", QStringLiteral("1.2.3")},
        {"1e-05", QStringLiteral("1e-05")},
        {"abc", QStringLiteral("abc")},
        {"", QString()},
        {"true", QStringLiteral("true")},
        {"inf", QStringLiteral("inf")},
        {"inf.", QStringLiteral("inf.")},
        {".5", 0.5},
        {" 5 ", WholeNumber(5)},
    };
    for (const auto& [text, value] : cases) EXPECT_TRUE(value_for_save(u(text)) == value) << text;
    // Saving normalises what was typed: the trailing zero here and the leading zeros below are
    // lost.
    EXPECT_EQ(written_form(value_for_save(QStringLiteral("2.50"))), QStringLiteral("2.5"));
    EXPECT_EQ(written_form(value_for_save(QStringLiteral("007"))), QStringLiteral("7"));
}

}  // namespace
