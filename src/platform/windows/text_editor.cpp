#include "platform/text_editor.h"

#include <windows.h>

#include "platform/windows/text_conversion.h"

namespace platform {

std::optional<std::string> open_in_text_editor(const std::string& path) {
    // With no application name, CreateProcessW finds notepad.exe by the
    // system's program search. A Windows path holds no '"' and a file path does
    // not end in '\', so plain quotes make it one argument.
    std::wstring command_line = L"notepad.exe \"" + windows::widen(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return windows::error_text(GetLastError());
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::nullopt;
}

}  // namespace platform
