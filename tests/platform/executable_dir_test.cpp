/*
 * Checks that the reported path and folder of the running program fit together; the file name must
 * contain platform_tests, so the test depends on its program's name.
 */
#include "platform/executable_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/utf8_path.h"

TEST(ExecutableDir, IsTheAbsoluteFolderOfThisTestProgram) {
    const auto exe = platform::path_from_utf8(platform::executable_path());
    const auto dir = platform::path_from_utf8(platform::executable_dir());
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
    EXPECT_EQ(exe.parent_path(), dir);
    EXPECT_NE(exe.filename().string().find("platform_tests"), std::string::npos);
}
