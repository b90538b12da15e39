/*
 * Checks that a folder's size is the sum of the lengths of the files below it, at whatever depth.
 * Each test builds a small tree under a fresh temporary root through the fixture's helpers and
 * compares the total with one worked out by hand. Paths that give nothing to sum yield zero, not
 * an error.
 */
#include "platform/folder_size.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

class FolderSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = fs::temp_directory_path() / platform::path_from_utf8("大小 测试-" + std::to_string(stamp));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& relative) const {
        return platform::path_to_utf8(root_ / platform::path_from_utf8(relative));
    }
    // Sparse where the system allows: the length, not the blocks, must count.
    void file(const std::string& relative, std::uintmax_t length) const {
        const fs::path target = platform::path_from_utf8(path(relative));
        fs::create_directories(target.parent_path());
        // The file must exist before it can be resized, so it is created empty and closed first.
        std::ofstream(target, std::ios::binary).close();
        fs::resize_file(target, length);
    }

    fs::path root_;
};

TEST_F(FolderSizeTest, NoFolderOrAnEmptyOneGivesZero) {
    file("just a file.txt", 40);
    fs::create_directories(platform::path_from_utf8(path("empty/inner")));
    // The four cases are an empty path, a missing one, a path to a file of 40 bytes, which must
    // not be counted, and a folder holding just an empty folder.
    for (const std::string& where : {std::string(), path("missing"), path("just a file.txt"), path("empty")})
        EXPECT_EQ(platform::folder_size(where), 0u) << where;
}

TEST_F(FolderSizeTest, SumsTheFilesOfEveryNestedFolder) {
    file("steamcmd.exe", 100);
    file("steamapps/common/服务器 文件/a.pak", 5368709120);  // 5 GiB: past 32 bits
    file("steamapps/common/服务器 文件/空.txt", 0);
    file("logs/deep/er/still/more.log", 23);
    fs::create_directories(platform::path_from_utf8(path("steamapps/empty")));

    // 100 + 5368709120 + 0 + 23 = 5368709243. A total cut to 32 bits would give 1073741947.
    EXPECT_EQ(platform::folder_size(path("")), 5368709243u);
    EXPECT_EQ(platform::folder_size(path("") + "/"), 5368709243u);
    EXPECT_EQ(platform::folder_size(path("logs")), 23u);
}

// Long names, so the folder's listing comes in several rounds.
TEST_F(FolderSizeTest, ReadsAFolderTooLargeForOneListingRound) {
    const fs::path many = platform::path_from_utf8(path("many"));
    fs::create_directories(many);
    for (int i = 0; i < 1000; ++i)
        std::ofstream(many / ("a rather long file name, number " + std::to_string(i) + ".bin")) << "abc";
    file("many/then/one more.bin", 1);
    // 1000 files of 3 bytes and one of 1 byte in a subfolder: a lost or repeated listing round
    // would change the sum.
    EXPECT_EQ(platform::folder_size(path("many")), 3001u);
}

}  // namespace
