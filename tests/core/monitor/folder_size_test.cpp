/*
 * Checks that a folder's size is the sum of the file lengths at every depth below it, and zero
 * when nothing is there.
 */
#include "core/monitor/folder_size.h"

#include "core/monitor/folder_size_fixture.h"

namespace {

TEST_F(FolderSize, NothingAtThePathAndAnEmptyFolderGiveZero) {
    EXPECT_EQ(get_folder_size(path(QStringLiteral("missing"))), 0u);
    EXPECT_EQ(get_folder_size(root_), 0u);
}

TEST_F(FolderSize, SumsFileLengthsOfTheWholeTree) {
    file(QStringLiteral("steamcmd.exe"), 100);
    file(QStringLiteral("steamapps/common/ARK Survival Ascended Dedicated Server/a.pak"),
         5368709120);  // 5 GiB
    file(QStringLiteral("steamapps/common/ARK Survival Ascended Dedicated Server/空.txt"), 0);
    file(QStringLiteral("logs/deep/er/still/more.log"), 23);
    // 100 + 5368709120 + 0 + 23; the total does not fit in 32 bits.
    EXPECT_EQ(get_folder_size(root_), 5368709243u);
}

}  // namespace
