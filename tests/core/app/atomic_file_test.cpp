/*
 * Checks that an atomic write either replaces the whole file or reports an error and leaves what
 * was there alone; an empty result means success.
 */
#include "core/app/atomic_file.h"

#include <QDir>

#include <gtest/gtest.h>

#include "support/temp_app_dir.h"

// The old text is the longer one, so overwriting in place would leave its tail behind. The folder
// listing shows that no temporary file stays beside the target.
TEST(AtomicFile, ReplacesContentWhole) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/a.txt"), "old content that is longer");
    EXPECT_FALSE(write_file_atomically(dir.path(QStringLiteral("utils/a.txt")), "new"));
    EXPECT_EQ(dir.read(QStringLiteral("utils/a.txt")), "new");
    EXPECT_EQ(QDir(dir.path(QStringLiteral("utils"))).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

// The writer does not make the missing utils folder; it returns a message that is not empty.
TEST(AtomicFile, MissingFolderFailsAndCreatesNothing) {
    TempAppDir dir;
    const auto error = write_file_atomically(dir.path(QStringLiteral("utils/a.txt")), "x");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(QDir(dir.path(QStringLiteral("utils"))).exists());
}

// Writing a file below utils/a.txt makes that name a folder, which must not be replaced.
TEST(AtomicFile, TargetThatIsAFolderFailsAndStaysWhole) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/a.txt/inside"), "kept");
    EXPECT_TRUE(write_file_atomically(dir.path(QStringLiteral("utils/a.txt")), "x").has_value());
    EXPECT_EQ(dir.read(QStringLiteral("utils/a.txt/inside")), "kept");
}
