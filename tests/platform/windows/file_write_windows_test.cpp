/*
 * Checks how replacing a file's contents behaves on Windows when the file is held open, read-only,
 * hidden or a system file. The fixture puts one file with the text "old" in a folder of its own.
 * After a save the tests look at the contents and at the number of entries in the folder. A count
 * of 1 means that only the target is there and no helper file was left behind, whether the save
 * succeeded or failed.
 */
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
    // The process id in the folder's name keeps test programs running at the same time apart.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                platform::path_from_utf8("写入 测试-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(root_);
        target_ = root_ / platform::path_from_utf8("Game.ini");
        std::ofstream(target_, std::ios::binary) << "old";
    }
    // A test may leave the file read-only, which can make its deletion fail, so the attributes are
    // reset before the folder is removed.
    void TearDown() override {
        SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root_);
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), {}));
    }
    std::optional<platform::FileError> save(const std::string& bytes) const {
        return platform::replace_file(platform::path_to_utf8(target_), bytes);
    }

    fs::path root_;
    fs::path target_;
};

TEST_F(FileWriteWindowsTest, AFileHeldOpenByAnotherProgramIsInUseAndStaysWhole) {
    // Held the way editors and viewers hold a file: sharing nothing, or
    // sharing reading and writing but not its deletion or renaming.
    for (const DWORD sharing :
         {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        // Each of these sharing modes lacks FILE_SHARE_DELETE, so the file can be neither renamed
        // nor deleted while the handle is open.
        const HANDLE held =
            CreateFileW(target_.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << "sharing " << sharing;
        const auto error = save("new");
        // Closed before any check: a failing ASSERT leaves the test at once and would keep the
        // handle open, and with sharing 0 the file could not be read back below.
        CloseHandle(held);
        ASSERT_TRUE(error) << "sharing " << sharing;
        EXPECT_EQ(error->kind, platform::FileErrorKind::InUse)
            << "sharing " << sharing << ": " << error->description;
        EXPECT_EQ(read(target_), "old") << "sharing " << sharing;
        EXPECT_EQ(entries(), 1u) << "sharing " << sharing;
    }
}

TEST_F(FileWriteWindowsTest, AFileOpenWithEverythingSharedIsReplacedAndItsOldCopyGoes) {
    const HANDLE held =
        CreateFileW(target_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto error = save("new");
    // Only 3 of the 4 bytes are filled, and n tells how many were really read.
    char old[4] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(held, old, 3, &n, nullptr)) << "the holder still reads the file it opened";
    CloseHandle(held);
    EXPECT_FALSE(error) << error->description;
    EXPECT_EQ(std::string(old, n), "old");
    EXPECT_EQ(read(target_), "new");
    // Counted after the holder has closed its handle, because the replaced file can stay in the
    // folder until then.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriteWindowsTest, AReadOnlyFileIsRefusedAndStaysWholeAndReadOnly) {
    ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto error = save("new");
    ASSERT_TRUE(error);
    // A read-only file is told apart from one in use, even though neither can be replaced.
    EXPECT_EQ(error->kind, platform::FileErrorKind::PermissionDenied) << error->description;
    EXPECT_EQ(read(target_), "old");
    EXPECT_TRUE(GetFileAttributesW(target_.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The refusal must not leave the new text behind in another file.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriteWindowsTest, HiddenAndSystemAttributesSurviveASave) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}, kept}) {
        ASSERT_TRUE(SetFileAttributesW(target_.c_str(), attributes));
        // The attribute value makes the text differ in each round ("new 2", "new 4", "new 6"), so
        // contents left from the round before cannot pass for a successful save.
        const auto error = save("new " + std::to_string(attributes));
        ASSERT_FALSE(error) << attributes << ": " << error->description;
        EXPECT_EQ(read(target_), "new " + std::to_string(attributes));
        // The mask leaves out other attributes, such as the archive bit, which may change with a
        // save.
        EXPECT_EQ(GetFileAttributesW(target_.c_str()) & kept, attributes);
        EXPECT_EQ(entries(), 1u) << attributes;
    }
}

}  // namespace
