#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/folder_size.h"

namespace {

namespace fs = std::filesystem;

// A pipe has no length; opening one to measure it would wait for a writer forever.
TEST(FolderSizePosixTest, PipesAndDevicesAndLinksToThemCountNothing) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path root = fs::temp_directory_path() / ("folder size pipes-" + std::to_string(stamp));
    fs::create_directories(root);
    std::ofstream(root / "file.bin") << "123456789";
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_symlink(root / "pipe", root / "link to pipe");
    fs::create_symlink("/dev/zero", root / "link to device");

    EXPECT_EQ(platform::folder_size(root.string()), 9u);
    fs::remove_all(root);
}

}  // namespace
