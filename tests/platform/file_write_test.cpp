/*
 * Exercises the platform layer's file writing against real files in a temporary folder with a
 * non-ASCII name. Paths go in as UTF-8 strings and results are read back through the standard
 * library, so the code under test does not vouch for itself. Calls that may fail return something
 * that is true on failure, hence success is asserted with ASSERT_FALSE or EXPECT_FALSE. Prepared
 * replacements go through two steps, prepare and then commit, and the folder's sorted listing
 * shows whether a temporary file was left at either step.
 */
#include "platform/file_write.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder whose name holds a space and Chinese characters.
class FileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // The clock's tick count sets this folder's name apart from one an earlier test used.
        root_ = fs::temp_directory_path() / platform::path_from_utf8("写入 测试-" + std::to_string(stamp));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& relative) const {
        return platform::path_to_utf8(root_ / platform::path_from_utf8(relative));
    }

    // Binary mode keeps "\r\n" and zero bytes as they are on disk, so comparisons are byte for
    // byte.
    static std::string read(const std::string& utf8_path) {
        std::ifstream in(platform::path_from_utf8(utf8_path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& utf8_path, const std::string& bytes) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the caller touches the file again.
        std::ofstream(platform::path_from_utf8(utf8_path), std::ios::binary) << bytes;
    }
    // Names in a folder, to see that no temporary file stays behind.
    static std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(platform::path_from_utf8(folder)))
            out.push_back(platform::path_to_utf8(entry.path().filename()));
        // A directory iterator gives no fixed order. Sorting compares UTF-8 bytes, so ASCII names
        // such as "new.ini" come before the Chinese ones in the expected lists.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root_;
};

TEST_F(FileWriteTest, ReplacesAFileWholeAndCreatesAMissingOne) {
    const std::string target = path("游戏 配置.ini");
    // Much longer than the 6 bytes that replace it, so a write that failed to shorten the file
    // would leave a visible tail.
    write(target, std::string(1000, 'x'));
    // The length is given because the text holds a zero byte: without it the string would stop
    // after "a\r\nb", 4 bytes instead of 6.
    ASSERT_FALSE(platform::replace_file(target, std::string("a\r\nb\0c", 6)));
    EXPECT_EQ(read(target), std::string("a\r\nb\0c", 6));

    const std::string fresh = path("new.ini");
    // Empty contents must still create the file, not count as nothing to do.
    ASSERT_FALSE(platform::replace_file(fresh, ""));
    EXPECT_TRUE(fs::is_regular_file(platform::path_from_utf8(fresh)));
    EXPECT_EQ(names(platform::path_to_utf8(root_)), (std::vector<std::string>{"new.ini", "游戏 配置.ini"}));
}

TEST_F(FileWriteTest, FailuresLeaveEverythingAsItWas) {
    // The folder in the way is not empty, so its inner folder shows afterwards whether anything
    // was removed.
    fs::create_directories(root_ / platform::path_from_utf8("folder.ini/inside"));
    const auto in_the_way = platform::replace_file(path("folder.ini"), "x");
    ASSERT_TRUE(in_the_way);
    EXPECT_EQ(in_the_way->kind, platform::FileErrorKind::IsADirectory);
    EXPECT_FALSE(in_the_way->description.empty());
    EXPECT_TRUE(fs::is_directory(root_ / platform::path_from_utf8("folder.ini/inside")));

    // The parent folder is missing: the write must fail with NotFound and must not create the
    // folder on its own.
    const auto missing_folder = platform::replace_file(path("missing/a.ini"), "x");
    ASSERT_TRUE(missing_folder);
    EXPECT_EQ(missing_folder->kind, platform::FileErrorKind::NotFound);
    EXPECT_FALSE(fs::exists(root_ / "missing"));

    EXPECT_EQ(names(platform::path_to_utf8(root_)), (std::vector<std::string>{"folder.ini"}));
}

TEST_F(FileWriteTest, APreparedFileChangesTheTargetOnlyWhenCommittedAndLeavesNothingWhenDropped) {
    const std::string existing = path("游戏 配置.ini");
    write(existing, "old");
    {
        // The inner scope ends this object's life without a commit; the listing after it shows
        // that the prepared contents went with it.
        platform::PreparedReplacement dropped = platform::prepare_replacement(existing, "dropped");
        ASSERT_FALSE(dropped.error);
        EXPECT_EQ(read(existing), "old");
    }
    EXPECT_EQ(names(platform::path_to_utf8(root_)), (std::vector<std::string>{"游戏 配置.ini"}));

    // Two files prepared, then put in place in turn; the second one is new.
    const std::string fresh = path("new.ini");
    // Both are prepared before either is committed, so each commit can be seen to change its own
    // target and leave the other alone.
    platform::PreparedReplacement first = platform::prepare_replacement(existing, "new");
    platform::PreparedReplacement second = platform::prepare_replacement(fresh, "fresh");
    ASSERT_FALSE(first.error);
    ASSERT_FALSE(second.error);
    EXPECT_EQ(read(existing), "old");
    EXPECT_FALSE(fs::exists(platform::path_from_utf8(fresh)));
    EXPECT_FALSE(first.file->commit());
    EXPECT_EQ(read(existing), "new");
    EXPECT_FALSE(fs::exists(platform::path_from_utf8(fresh)));
    EXPECT_FALSE(second.file->commit());
    EXPECT_EQ(read(fresh), "fresh");
    // A second commit must report an error.
    EXPECT_TRUE(first.file->commit()) << "once only";
    EXPECT_EQ(names(platform::path_to_utf8(root_)), (std::vector<std::string>{"new.ini", "游戏 配置.ini"}));

    // A folder in the way is refused, when prepared or when put in place, and nothing stays behind.
    fs::create_directories(root_ / platform::path_from_utf8("folder.ini/inside"));
    platform::PreparedReplacement in_the_way = platform::prepare_replacement(path("folder.ini"), "x");
    // The refusal may come from either step. The file is used only when preparing gave no error.
    const auto refused = in_the_way.error ? in_the_way.error : in_the_way.file->commit();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, platform::FileErrorKind::IsADirectory);
    // The prepared objects are still alive here, so nothing may be left even before their
    // destructors run.
    EXPECT_EQ(names(platform::path_to_utf8(root_)),
              (std::vector<std::string>{"folder.ini", "new.ini", "游戏 配置.ini"}));
}

// Small pieces are gathered before they are written, large ones go as they
// are: either way the file holds every piece in its order.
TEST_F(FileWriteTest, AFileHandedOverInPiecesHoldsThemAllInTheirOrder) {
    std::vector<std::string> pieces;
    // Each piece is 7 bytes plus its digits, so the 5000 pieces come to 35000 + 18890 = 53890
    // bytes, gathered over many calls.
    for (int i = 0; i < 5000; ++i) pieces.push_back("key" + std::to_string(i) + "=1\r\n");
    pieces.push_back(std::string(100 * 1024, 'a'));  // larger than what is gathered
    pieces.push_back("between");
    pieces.push_back(std::string(40 * 1024, 'b'));  // fits beside nothing gathered
    pieces.push_back(std::string(20 * 1024, 'c'));
    // An empty piece must neither add bytes nor end the sequence: "end" has to follow it.
    pieces.push_back("");
    pieces.push_back("end");
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;

    const std::string target = path("游戏 配置.ini");
    // This form takes a function instead of the contents; it is handed a writer and calls it once
    // per piece.
    platform::PreparedReplacement prepared =
        platform::prepare_replacement(target, [&](const std::function<void(std::string_view)>& write) {
            for (const std::string& piece : pieces) write(piece);
        });
    ASSERT_FALSE(prepared.error);
    ASSERT_FALSE(prepared.file->commit());
    // Compared inside EXPECT_TRUE so that a failure does not print both 217740-byte strings.
    EXPECT_TRUE(read(target) == whole);
    EXPECT_EQ(names(platform::path_to_utf8(root_)), std::vector<std::string>{"游戏 配置.ini"});
}

TEST_F(FileWriteTest, CreatesFoldersWithTheirParents) {
    const std::string deep = path("a/b c/配置/WindowsServer");
    EXPECT_FALSE(platform::create_folders(deep));
    EXPECT_TRUE(fs::is_directory(platform::path_from_utf8(deep)));
    EXPECT_FALSE(platform::create_folders(deep)) << "an existing folder is no failure";
    // A trailing separator must not turn an existing folder into a failure.
    EXPECT_FALSE(platform::create_folders(deep + "/"));

    write(path("file"), "kept");
    // A plain file is in the way, first as the folder itself and then as a parent. Both must fail
    // and leave the file's contents alone.
    EXPECT_TRUE(platform::create_folders(path("file")));
    EXPECT_TRUE(platform::create_folders(path("file/below")));
    EXPECT_EQ(read(path("file")), "kept");
}

// Whether the bytes reached the disk cannot be seen from here; that the call
// takes files, folders with files below them, and reports a missing path can.
TEST_F(FileWriteTest, FlushesAFileOrAFolderToDisk) {
    write(path("存档.ark"), "ark");
    // Creates the folder to flush with an empty folder inside it, so the flush meets a subfolder
    // as well as a file.
    fs::create_directories(platform::path_from_utf8(path("地图/空")));
    write(path("地图/a.ark"), "a");
    EXPECT_FALSE(platform::flush_to_disk(path("存档.ark")));
    EXPECT_FALSE(platform::flush_to_disk(path("地图")));
    const auto missing = platform::flush_to_disk(path("missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, platform::FileErrorKind::NotFound);
    EXPECT_EQ(read(path("地图/a.ark")), "a");
}

TEST(FileErrorKind, NamesAreStable) {
    using platform::FileErrorKind;
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(platform::file_error_kind_name(FileErrorKind::NotFound), "NotFound");
    EXPECT_STREQ(platform::file_error_kind_name(FileErrorKind::PermissionDenied), "PermissionDenied");
    EXPECT_STREQ(platform::file_error_kind_name(FileErrorKind::InUse), "InUse");
    EXPECT_STREQ(platform::file_error_kind_name(FileErrorKind::DiskFull), "DiskFull");
    EXPECT_STREQ(platform::file_error_kind_name(FileErrorKind::IsADirectory), "IsADirectory");
    EXPECT_STREQ(platform::file_error_kind_name(FileErrorKind::Other), "Other");
}

}  // namespace
