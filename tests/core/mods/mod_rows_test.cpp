/*
 * Checks how the rows of the mod table are put together from three sources: the user's list, the
 * files found on disk and what an earlier lookup learned. The list sets the order and the
 * numbering; the other two supply name, versions and status. Names from outside are also made fit
 * for a single table line.
 */
#include "core/mods/mod_rows.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

const InstalledMods INSTALLED = {
    {935708, {6040989, QStringLiteral("StandaloneCornu")}},
    {12345, {100, QString()}},
    {777, {50, QStringLiteral("Inner")}},
    {22333, {7, QStringLiteral("Zeros")}},
};

TEST(ModRows, NameVersionsAndStatusFromWhatIsKnown) {
    const ModList list = {
        {QStringLiteral("935708")},              // installed, never checked
        {QStringLiteral("12345")},               // installed without its own folder, checked: newer known
        {QStringLiteral("777")},                 // checked: the same file
        {QStringLiteral("555")},                 // not installed
        {QStringLiteral("666"), false, true},    // disabled
        {QStringLiteral("022333"), true, true},  // leading zeros; known by name only
        {QStringLiteral("444")},                 // known with a newer file, not installed
    };
    // Keys have no leading zeros, yet the list's "022333" must find "22333". A name that is empty
    // or blank counts as unknown, so 777 and 022333 fall back to their folder's name.
    const KnownMods known = {
        {QStringLiteral("12345"), {QStringLiteral("Super Spyglass"), 120}},
        {QStringLiteral("777"), {QString(), 50}},
        {QStringLiteral("22333"), {QStringLiteral("  "), std::nullopt}},
        {QStringLiteral("444"), {QStringLiteral("Later"), 9}},
    };
    // Disabled outranks not installed: 666 is both and shows the former. Not installed outranks a
    // newer file, as 444 shows. Without a latest file number the status stays unchecked.
    const std::vector<ModRow> expected = {
        {1, "935708", "StandaloneCornu", "6040989", "", "未检查", true, false},
        {2, "12345", "Super Spyglass", "100", "120", "有更新", true, false},
        {3, "777", "Inner", "50", "50", "已是最新", true, false},
        {4, "555", "未知（需要 CurseForge API 密钥）", "", "", "未下载", true, false},
        {5, "666", "未知（需要 CurseForge API 密钥）", "", "", "已禁用", false, true},
        {6, "022333", "Zeros", "7", "", "未检查", true, true},
        {7, "444", "Later", "", "9", "未下载", true, false},
    };
    const std::vector<ModRow> rows = mod_rows(list, INSTALLED, known);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

TEST(ModRows, AnInstalledFileNewerThanTheLatestKnownIsUpToDate) {
    // Installed file 50 against latest known 40: only a higher known number counts as an update.
    const auto rows = mod_rows({{QStringLiteral("777")}}, INSTALLED, {{QStringLiteral("777"), {{}, 40}}});
    EXPECT_EQ(rows.at(0).status, QStringLiteral("已是最新"));
}

TEST(ModRows, OutsideNamesAreOnePlainLineCutShort) {
    const QString long_name = QStringLiteral("名").repeated(10'000);
    const KnownMods known = {
        {QStringLiteral("1"), {QStringLiteral("a\nb\u0001c"), std::nullopt}},
        {QStringLiteral("2"), {long_name, std::nullopt}},
    };
    const InstalledMods installed = {{3, {1, QStringLiteral("x\u2028y")}}};
    const auto rows =
        mod_rows({{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}}, installed, known);
    // Each control character is replaced, not removed.
    EXPECT_EQ(rows.at(0).name, QStringLiteral("a\uFFFDb\uFFFDc"));
    // 199 characters plus the ellipsis make 200 at most.
    EXPECT_EQ(rows.at(1).name, long_name.left(199) + u'…');
    // Folder names get the same treatment; U+2028 is a line separator.
    EXPECT_EQ(rows.at(2).name, QStringLiteral("x\uFFFDy"));
}

}  // namespace
