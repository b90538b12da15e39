#pragma once

#include <string>
#include <string_view>

namespace platform::windows {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The system's own description of a Win32 error code, in UTF-8, without the
// trailing line break.
std::string error_text(unsigned long code);

}  // namespace platform::windows
