/*
 * Starts an editor on a file and leaves it running on its own. An empty result means that the
 * process was created, not that the editor could open the file; otherwise the result is the
 * system's error text.
 */
#include "platform/text_editor.h"

#include <windows.h>

#include "platform/system_program.h"
#include "platform/windows/text_conversion.h"
#include "platform/windows_command_line.h"

namespace platform {

std::string default_text_editor() { return system_program("notepad"); }

std::optional<std::string> open_in_text_editor(const std::string& editor, const std::string& path) {
    // The editor is named as the application, so CreateProcessW starts that
    // very file and searches for nothing.
    const std::wstring application = windows::widen(editor);
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring command_line = windows::widen(windows_command_line({editor, path}));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return windows::error_text(GetLastError());
    }
    // Closing the handles does not end the editor.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::nullopt;
}

}  // namespace platform
