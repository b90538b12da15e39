/*
 * Replaces a file through a symbolic link and checks that the link stays a link, while the file
 * behind it gets the new contents and keeps its permissions.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/file_write.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileWritePosix, WritesThroughASymbolicLinkAndKeepsTheMode) {
    const fs::path root = fs::temp_directory_path() / ("file-write-" + std::to_string(getpid()));
    fs::create_directories(root / "real");
    { std::ofstream(root / "real/Game.ini") << "old"; }
    // Mode 0640, unlikely to be what a newly created file gets by default, so a lost mode would
    // show.
    fs::permissions(root / "real/Game.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(root / "real/Game.ini", root / "link.ini");

    ASSERT_FALSE(platform::replace_file((root / "link.ini").string(), "new"));
    EXPECT_TRUE(fs::is_symlink(root / "link.ini"));
    EXPECT_EQ(read(root / "real/Game.ini"), "new");
    EXPECT_EQ(fs::status(root / "real/Game.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link lives in the parent folder, so the real file must be the single entry here: no
    // temporary file remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "real"), {}), 1);
    fs::remove_all(root);
}

}  // namespace
