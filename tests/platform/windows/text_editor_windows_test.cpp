#include <gtest/gtest.h>

#include <filesystem>

#include "platform/executable_dir.h"
#include "platform/fake_program_record.h"
#include "platform/text_editor.h"
#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

// The program search looks in the folder of the running program first, so a
// fake notepad.exe beside this test stands in for the system's.
TEST(TextEditorWindows, StartsNotepadWithThePathAsOneQuotedArgument) {
    const fs::path fake = platform::path_from_utf8(platform::executable_dir()) / "notepad.exe";
    fs::path record = fake;
    record += ".record";
    fs::remove(record);
    fs::remove(fake);
    fs::copy_file(FAKE_PROGRAM_PATH, fake);

    const std::string file = "C:\\服务器 工具\\steamcmd\\ARK Survival Ascended Dedicated Server\\Game.ini";
    EXPECT_EQ(platform::open_in_text_editor(file), std::nullopt);
    const auto arguments = wait_for_fake_arguments(fake);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, std::vector<std::string>{file});

    fs::remove(fake);
    fs::remove(record);
}

}  // namespace
