/*
 * Checks reading a file that other programs may append to, rename or delete at the same time. The
 * fixture gives each test its own folder and two views of a file: one through its name, opened
 * afresh, and one through the SharedReadFile that was opened earlier. Comparing the two shows
 * whether the open file still refers to the same data after its name has changed hands. In these
 * tests open returns a failure, so a false result means success.
 */
#include "platform/shared_read_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder whose name holds a space and Chinese characters.
class SharedReadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = fs::temp_directory_path() / platform::path_from_utf8("读取 测试-" + std::to_string(stamp));
        fs::create_directories(root_);
    }
    // Runs after the test body's locals are destroyed, so the files opened there no longer stand
    // in the way of the removal.
    void TearDown() override { fs::remove_all(root_); }

    fs::path at(const std::string& relative) const { return root_ / platform::path_from_utf8(relative); }
    std::string path(const std::string& relative) const { return platform::path_to_utf8(at(relative)); }

    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }
    // Opens by name each time and so reads whichever file holds that name now.
    std::string contents(const std::string& relative) const {
        std::ifstream in(at(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Reads at most 64 bytes, which is enough for the texts used here; a longer file would be cut
    // short. A failed read gives a text that no test file holds, so it cannot pass for an empty
    // file.
    static std::string read_whole(const platform::SharedReadFile& file) {
        std::string bytes(64, '\0');
        const auto n = file.read_at(0, bytes.data(), bytes.size());
        if (!n) return "<failed>";
        bytes.resize(*n);
        return bytes;
    }

    fs::path root_;
};

// What the server does with its log at a start, and a program with a file it
// no longer needs, while the tool has it open: on Windows both fail unless the
// handle shares deletion too.
TEST_F(SharedReadFileTest, OthersSetAsideOrDeleteAnOpenFile) {
    write("ShooterGame.log", "first run\n");
    platform::SharedReadFile log;
    ASSERT_FALSE(log.open(path("ShooterGame.log")));
    std::error_code error;
    fs::rename(at("ShooterGame.log"), at("ShooterGame-backup.log"), error);
    EXPECT_FALSE(error) << "rename of the open file: " << error.message();
    // The old name is free after the rename, so this creates a second file. The open one must go
    // on reading the first file's text.
    write("ShooterGame.log", "second run\n");
    EXPECT_EQ(contents("ShooterGame-backup.log"), "first run\n");
    EXPECT_EQ(read_whole(log), "first run\n") << "the open file reads as it was";

    write("appmanifest.acf", "manifest");
    platform::SharedReadFile doomed;
    ASSERT_FALSE(doomed.open(path("appmanifest.acf")));
    EXPECT_TRUE(fs::remove(at("appmanifest.acf"), error));
    EXPECT_FALSE(error) << "deletion of the open file: " << error.message();
    EXPECT_EQ(read_whole(doomed), "manifest");
    // On Windows the name of a deleted file can remain until its last handle is closed, so its
    // absence is checked only after this.
    doomed.close();
    EXPECT_FALSE(fs::exists(at("appmanifest.acf")));
}

// The writer goes on appending while the file is open; each look sees how far it has come.
TEST_F(SharedReadFileTest, SeesWhatIsAppendedWhileOpen) {
    // Binary mode keeps each newline one byte on Windows too, which the sizes rely on: 4 bytes
    // here, 8 after the second line is appended.
    write("console_log.txt", "one\n");
    platform::SharedReadFile file;
    ASSERT_FALSE(file.open(path("console_log.txt")));
    EXPECT_EQ(file.size(), 4u);
    std::ofstream(at("console_log.txt"), std::ios::binary | std::ios::app) << "two\n" << std::flush;
    EXPECT_EQ(file.size(), 8u);
    EXPECT_EQ(read_whole(file), "one\ntwo\n");
}

TEST_F(SharedReadFileTest, ReadsAtAnOffsetAndFewerAtTheEnd) {
    write("a.log", "0123456789");
    platform::SharedReadFile file;
    ASSERT_FALSE(file.open(path("a.log")));
    EXPECT_EQ(file.size(), 10u);
    struct Case {
        std::uint64_t offset;
        std::size_t length;
        std::string expected;
    };
    // The file has 10 bytes, so 4 bytes asked for at offset 8 give the 2 that are left, "89". The
    // offset 1 << 40 has zero low 32 bits; cut to 32 bits it would wrongly read "0123".
    const Case cases[] = {
        {0, 4, "0123"}, {6, 4, "6789"},      {8, 4, "89"}, {10, 4, ""},
        {11, 4, ""},    {1ull << 40, 4, ""}, {3, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        std::string bytes(c.length, '\0');
        const auto n = file.read_at(c.offset, bytes.data(), bytes.size());
        // Reading at or past the end succeeds with a count of 0; only a real failure gives no
        // count.
        ASSERT_TRUE(n);
        EXPECT_EQ(bytes.substr(0, *n), c.expected);
    }
    EXPECT_EQ(read_whole(file), "0123456789") << "no read moved a position the next one starts from";

    write("empty.log", "");
    platform::SharedReadFile empty;
    ASSERT_FALSE(empty.open(path("empty.log")));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(read_whole(empty), "");
}

TEST_F(SharedReadFileTest, TellsAMissingFileFromOneThatCannotBeOpened) {
    fs::create_directories(at("Logs"));
    struct Case {
        const char* relative;
        bool missing;
    };
    // A missing file and a missing folder on the way both count as missing. "Logs" exists but is a
    // folder, so opening it fails without being reported as missing.
    const Case cases[] = {{"missing.acf", true}, {"no such folder/missing.acf", true}, {"Logs", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        platform::SharedReadFile file;
        const auto failure = file.open(path(c.relative));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->missing, c.missing);
        EXPECT_FALSE(failure->description.empty());
        EXPECT_FALSE(file.is_open());
        EXPECT_FALSE(file.size());
    }
}

}  // namespace
