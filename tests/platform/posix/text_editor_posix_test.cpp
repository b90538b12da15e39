#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fake_program_record.h"
#include "platform/text_editor.h"
#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

// Each test has a folder of its own to put on PATH; PATH is restored afterwards.
class TextEditorPosix : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("text-editor-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const char* path = std::getenv("PATH");
        old_path = path != nullptr ? path : "";
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(folder);
    }
    void use_only_folder_on_path() { setenv("PATH", folder.c_str(), 1); }
    void put_folder_first_on_path() { setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1); }

    fs::path folder;
    std::string old_path;
};

TEST_F(TextEditorPosix, StartsXdgOpenWithThePathAsItsOneArgument) {
    const fs::path fake = folder / "xdg-open";
    fs::copy_file(FAKE_PROGRAM_PATH, fake);
    put_folder_first_on_path();

    const std::string file =
        platform::path_to_utf8(folder / platform::path_from_utf8("服务器 配置/Game.ini"));
    EXPECT_EQ(platform::open_in_text_editor(file), std::nullopt);
    const auto arguments = wait_for_fake_arguments(fake);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, std::vector<std::string>{file});
}

TEST_F(TextEditorPosix, ReportsTheSystemsTextWhenNoEditorCanBeStarted) {
    use_only_folder_on_path();
    const auto error = platform::open_in_text_editor("/tmp/Game.ini");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "No such file or directory");
}

}  // namespace
