#pragma once

#include <optional>
#include <string>

namespace platform {

// Opens the file at `path` (UTF-8) in the system's plain-text editor: Notepad,
// found by the system's program search, on Windows; the desktop's handler
// (xdg-open) elsewhere. Returns as soon as the editor is started, without
// waiting for or watching it; it keeps running when the tool ends.
// Returns the platform's description of the failure when it cannot be started.
std::optional<std::string> open_in_text_editor(const std::string& path);

}  // namespace platform
