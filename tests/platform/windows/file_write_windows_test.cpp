#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/file_write.h"
#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileWriteWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                platform::path_from_utf8("写入 测试-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(root_);
        target_ = root_ / platform::path_from_utf8("Game.ini");
        std::ofstream(target_, std::ios::binary) << "old";
    }
    void TearDown() override {
        SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root_);
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), {}));
    }

    fs::path root_;
    fs::path target_;
};

TEST_F(FileWriteWindowsTest, AFileHeldOpenByAnotherProgramIsInUseAndStaysWhole) {
    // Held the way an editor that locks its file holds it: no sharing at all.
    const HANDLE held = CreateFileW(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto error = platform::replace_file(platform::path_to_utf8(target_), "new");
    CloseHandle(held);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, platform::FileErrorKind::InUse) << error->description;
    EXPECT_EQ(read(target_), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriteWindowsTest, AReadOnlyFileIsRefusedAndStaysWhole) {
    ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto error = platform::replace_file(platform::path_to_utf8(target_), "new");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, platform::FileErrorKind::PermissionDenied) << error->description;
    EXPECT_EQ(read(target_), "old");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
