#include <gtest/gtest.h>

#include <filesystem>

#include "platform/executable_dir.h"
#include "platform/text_editor.h"
#include "platform/utf8_path.h"
#include "support/plain_fake_program.h"

namespace {

namespace fs = std::filesystem;

// The program search looks in the running program's own folder before the
// system folders, so a fake notepad.exe beside this test stands in for the
// system's one.
TEST(TextEditorWindows, StartsNotepadWithThePathAsOneQuotedArgument) {
    const fs::path fake = platform::path_from_utf8(platform::executable_dir()) / "notepad.exe";
    plain_fake::remove(fake);
    plain_fake::install(fake);

    const std::string file = "C:\\服务器 工具\\steamcmd\\ARK Survival Ascended Dedicated Server\\Game.ini";
    EXPECT_EQ(platform::open_in_text_editor(file), std::nullopt);
    const auto runs = plain_fake::wait_for_runs(fake);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{file});

    plain_fake::remove(fake);
}

}  // namespace
