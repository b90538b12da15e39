#include <windows.h>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "platform/system_program.h"
#include "platform/text_editor.h"

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The program search looks in the running program's folder and the current
// folder before the system folder, so the system's programs are started by
// their full paths there.
TEST(SystemProgramWindows, SystemProgramsAndTheEditorAreInTheSystemFolder) {
    char root[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("SystemRoot", root, MAX_PATH), 0u);
    const std::string system_folder = lower(root) + "\\system32\\";
    EXPECT_EQ(lower(platform::system_folder()) + "\\", system_folder);
    EXPECT_EQ(lower(platform::system_program("certutil")), system_folder + "certutil.exe");
    EXPECT_EQ(lower(platform::system_program("netsh")), system_folder + "netsh.exe");
    EXPECT_EQ(lower(platform::default_text_editor()), system_folder + "notepad.exe");
}

}  // namespace
