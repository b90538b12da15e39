/*
 * Checks that printable_text swaps characters that would break a row for U+FFFD, one for one, and
 * hands other text back unchanged.
 */
#include "core/app/printable_text.h"

#include <gtest/gtest.h>

namespace {

const QString REPLACED(QChar::ReplacementCharacter);

TEST(PrintableText, EveryCharacterThatWouldBreakARowIsReplaced) {
    // 0x08 and 0x0A enclose the tab, which has to survive; 0x1F, 0x80 and 0x9F are edges of the
    // control ranges.
    const char16_t breaking[] = {0x00, 0x01, 0x08, 0x0A, 0x0B,   0x0C,   0x0D,   0x1B,  0x1F,
                                 0x7F, 0x80, 0x85, 0x9F, 0x2028, 0x2029, 0xFDD0, 0xFDD1};
    for (const char16_t c : breaking) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(printable_text(QStringLiteral("a") + QChar(c) + QStringLiteral("b")),
                  QStringLiteral("a") + REPLACED + QStringLiteral("b"));
    }
}

TEST(PrintableText, TabsAndOrdinaryTextStayAsTheyAre) {
    for (const QString& text :
         {QString(), QStringLiteral("[2025.01.02-03.04.05:678][  0]LogInit: 启动\t完成"),
          QString::fromUtf16(u"\u00A0\u00E9\u200B\uFEFF\U0001F600"), QString(2000, u'x')})
        EXPECT_EQ(printable_text(text), text);
}

}  // namespace
