/*
 * Checks that trim_white_space strips Unicode white space from the two ends only, and that
 * zero-width characters do not count as such.
 */
#include "core/app/white_space.h"

#include <gtest/gtest.h>

TEST(WhiteSpace, TrimsEveryKindAtBothEndsOnly) {
    const QString all = QString::fromUtf16(
        u"\t\n\v\f\r \x1C\x1D\x1E\x1F\x85\xA0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000");
    EXPECT_EQ(trim_white_space(all + QStringLiteral("12 , 34") + all), QStringLiteral("12 , 34"));
    EXPECT_EQ(trim_white_space(all), QString());
    EXPECT_EQ(trim_white_space(QString()), QString());
}

TEST(WhiteSpace, ZeroWidthSpaceAndByteOrderMarkAreNotWhiteSpace) {
    const QString zwsp = QString::fromUtf16(u"\u200B1\u200B");
    // The trailing space goes while the leading U+FEFF stays, so each end is trimmed on its own.
    const QString bom = QString::fromUtf16(u"\uFEFF1 ");
    EXPECT_EQ(trim_white_space(zwsp), zwsp);
    EXPECT_EQ(trim_white_space(bom), QString::fromUtf16(u"\uFEFF1"));
    EXPECT_FALSE(is_white_space(0x200B));
    EXPECT_FALSE(is_white_space(0x180E));
}
