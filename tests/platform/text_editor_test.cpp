/*
 * Checks that a given file is opened in a given editor, with a fake program in the editor's place
 * that records its arguments. No value returned means the start succeeded; otherwise the result is
 * the reason.
 */
#include "platform/text_editor.h"

#include <gtest/gtest.h>

#include "support/plain_fake_program.h"

namespace {

TEST(TextEditor, StartsTheEditorByItsFullPathWithTheFileAsItsOneArgument) {
    // Neither the editor's folder nor the file's name is plain: both hold a
    // space and Chinese characters.
    const plain_fake::TempFolder folder;
    const auto editor = folder / plain_fake::program_file_name("编辑器");
    plain_fake::install(editor);
    const std::string file = platform::path_to_utf8(folder / "游戏 配置.ini");

    EXPECT_EQ(platform::open_in_text_editor(platform::path_to_utf8(editor), file), std::nullopt);
    // The editor is a process of its own, so its record may appear only after the call has
    // returned.
    const auto runs = plain_fake::wait_for_runs(editor);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{file});
    plain_fake::remove(editor);
}

TEST(TextEditor, AnEditorThatIsNotThereSaysWhy) {
    const plain_fake::TempFolder folder;
    const auto missing = folder / plain_fake::program_file_name("编辑器");
    const auto error = platform::open_in_text_editor(platform::path_to_utf8(missing), "Game.ini");
    ASSERT_TRUE(error.has_value());
    // The reason must hold some text; its wording is left open.
    EXPECT_FALSE(error->empty());
}

}  // namespace
