/*
 * Tests opening a file in the default text editor, which here is xdg-open found through PATH. One
 * test puts a fake xdg-open first on PATH and reads back what it was given; the other points PATH
 * at an empty folder so that the start fails.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/fake_tool_on_path.h"
#include "platform/path_variable.h"
#include "platform/text_editor.h"
#include "platform/utf8_path.h"

namespace {

// The editor runs on its own: wait for what it recorded.
std::vector<std::vector<std::string>> wait_for_start(const FakeToolOnPath& editor) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto recorded = editor.recorded_arguments();
    while (recorded.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        recorded = editor.recorded_arguments();
    }
    // Still empty if the 30 seconds ran out, so the caller's comparison fails instead of hanging.
    return recorded;
}

TEST(TextEditorPosix, TheDefaultIsXdgOpenFoundAlongPath) {
    const FakeToolOnPath editor("xdg-open", {});
    const std::string file = "/tmp/服务器 工具/steamcmd/ARK Survival Ascended Dedicated Server/Game.ini";
    EXPECT_EQ(platform::default_text_editor(), "xdg-open");
    EXPECT_EQ(platform::open_in_text_editor(platform::default_text_editor(), file), std::nullopt);
    // One start with one argument: the spaces in the path did not split it.
    EXPECT_EQ(wait_for_start(editor), std::vector<std::vector<std::string>>{{file}});
}

TEST(TextEditorPosix, ReportsTheSystemsTextWhenNoEditorCanBeStarted) {
    const plain_fake::TempFolder empty;
    const std::string saved = path_variable();
    set_path_variable(platform::path_to_utf8(empty.path()));
    const auto error = platform::open_in_text_editor("xdg-open", "/tmp/Game.ini");
    // Restored before the assertions, since a failing ASSERT leaves the test at once.
    set_path_variable(saved);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "No such file or directory");
}

}  // namespace
