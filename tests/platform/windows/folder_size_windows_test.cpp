/*
 * Checks the total size of a folder on Windows, including files that are hidden, read-only or
 * locked, and links that lead out of the folder. The fixture sets up a counted folder with a file
 * of 10 bytes and, beside it, an outside folder with one of 1,000,000 bytes. The lengths are
 * chosen so that the total shows which files were counted. Tests that need links skip themselves
 * where these cannot be made.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/folder_size.h"
#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

class FolderSizeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                platform::path_from_utf8("大小 测试-" + std::to_string(GetCurrentProcessId()));
        root_ = base_ / "root";
        outside_ = base_ / "outside";
        fs::create_directories(root_);
        fs::create_directories(outside_);
        write(root_ / "own.bin", 10);
        write(outside_ / "big.bin", 1000000);
    }
    // Attributes are cleared first, as a read-only file can refuse deletion. Links a test did not
    // create make the delete calls fail, which is ignored.
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(base_))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        // Links first, so removing the tree never reaches through one.
        for (const wchar_t* link : {L"linked file", L"dangling"}) DeleteFileW((root_ / link).c_str());
        // A link to a folder is itself a directory entry, so it takes RemoveDirectoryW, which
        // removes the link and leaves its target alone.
        for (const wchar_t* link : {L"linked folder", L"junction"}) RemoveDirectoryW((root_ / link).c_str());
        fs::remove_all(base_);
    }

    static void write(const fs::path& file, std::uintmax_t length) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).close();
        // Sets the length without writing the data, so even the large file is made quickly.
        fs::resize_file(file, length);
    }
    static bool is_reparse_point(const fs::path& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // The failure value has all bits set, so without the first test a missing path would look
        // like a reparse point.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    // The tool keeps paths with '/' separators.
    std::uint64_t size() const {
        const std::u8string generic = root_.generic_u8string();
        return platform::folder_size(std::string(generic.begin(), generic.end()));
    }

    fs::path base_, root_, outside_;
};

TEST_F(FolderSizeWindowsTest, HiddenReadOnlyAndHeldFilesCountInEitherPathForm) {
    write(root_ / "hidden.bin", 100);
    write(root_ / "sub" / "read only.bin", 1000);
    ASSERT_TRUE(
        SetFileAttributesW((root_ / "hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW((root_ / "sub" / "read only.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    // Sharing 0 keeps others from opening the file for reading, so its size has to be found
    // without doing that.
    const HANDLE held =
        CreateFileW((root_ / "own.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const std::string native = platform::path_to_utf8(root_.lexically_normal().make_preferred()) + "\\";
    // 10 + 100 + 1000 = 1110. The path here has backslashes and one at its end, while the check
    // after it uses forward slashes.
    EXPECT_EQ(platform::folder_size(native), 1110u) << native;
    EXPECT_EQ(size(), 1110u);
    CloseHandle(held);
}

// Creating links needs developer mode or the privilege; Wine only pretends to.
TEST_F(FolderSizeWindowsTest, LinksToFilesCountTheirTargetAndLinksToFoldersAreNotEntered) {
    const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    CreateSymbolicLinkW((root_ / "linked file").c_str(), (outside_ / "big.bin").c_str(), unprivileged);
    CreateSymbolicLinkW((root_ / "linked folder").c_str(), outside_.c_str(),
                        unprivileged | SYMBOLIC_LINK_FLAG_DIRECTORY);
    CreateSymbolicLinkW((root_ / "dangling").c_str(), (base_ / "gone.bin").c_str(), unprivileged);
    // The files themselves are examined instead of the calls' results, since a call can report
    // success without making a link.
    if (!is_reparse_point(root_ / "linked file") || !is_reparse_point(root_ / "linked folder"))
        GTEST_SKIP() << "symbolic links cannot be created here";
    // The folder's own 10 bytes plus the 1,000,000 behind the linked file. Entering the linked
    // folder would count those a second time, and the dangling link adds nothing.
    EXPECT_EQ(size(), 1000010u);
}

// A junction is built by hand: no Win32 call makes one.
TEST_F(FolderSizeWindowsTest, JunctionsAreNotEntered) {
    const fs::path junction = root_ / "junction";
    fs::create_directory(junction);
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and write access to attach the
    // reparse data. The folder is new and therefore empty, as a junction requires.
    const HANDLE folder = CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    // The mount point layout: tag, data length, reserved, then the substitute
    // and print names' offsets and lengths, then the names themselves.
    const std::wstring target = L"\\??\\" + fs::absolute(outside_).wstring();
    const auto name_bytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
    // 16 bytes of fixed fields, the target name, and a zero character after each of the two names.
    // A target of 20 characters takes 40 bytes and makes the buffer 60.
    std::vector<char> buffer(16 + name_bytes + 2 * sizeof(wchar_t), 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // The data length leaves out the first 8 bytes, so a buffer of 60 gives 52. The print name is
    // empty: its length is 0 and it starts just after the target's terminating zero, at 42 for a
    // name of 40 bytes.
    const WORD header[6] = {static_cast<WORD>(buffer.size() - 8),
                            0,
                            0,
                            name_bytes,
                            static_cast<WORD>(name_bytes + sizeof(wchar_t)),
                            0};
    std::memcpy(buffer.data(), &tag, sizeof tag);
    std::memcpy(buffer.data() + 4, header, sizeof header);
    std::memcpy(buffer.data() + 16, target.data(), name_bytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    if (!made) GTEST_SKIP() << "junctions cannot be created here";
    // Only the folder's own file counts; entering the junction would give 1,000,010.
    EXPECT_EQ(size(), 10u);
}

}  // namespace
