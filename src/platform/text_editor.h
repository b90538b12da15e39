#pragma once

#include <optional>
#include <string>

namespace platform {

// The system's plain-text editor, for open_in_text_editor: Notepad by its
// full path in the system folder (see system_program) on Windows; the
// desktop's handler, xdg-open, found along PATH, elsewhere.
std::string default_text_editor();

// Opens the file at `path` (UTF-8) with `editor`: a full path, or on POSIX
// also a name found along PATH. Returns as soon as the editor is started,
// without waiting for or watching it; it keeps running when the tool ends (on
// POSIX in a session of its own). Returns the platform's description of the
// failure when it cannot be started.
std::optional<std::string> open_in_text_editor(const std::string& editor, const std::string& path);

}  // namespace platform
