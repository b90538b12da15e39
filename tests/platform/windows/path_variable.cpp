/*
 * Gets and sets PATH through the wide Windows calls, converting the text on the way.
 */
#include "platform/path_variable.h"

#include <windows.h>

#include "platform/windows/text_conversion.h"

std::string path_variable() {
    const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    // For "a;b" n is 4 with the closing NUL, and this call returns 3.
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), n));
    return platform::windows::narrow(value);
}

void set_path_variable(const std::string& value) {
    SetEnvironmentVariableW(L"PATH", platform::windows::widen(value).c_str());
}

char path_list_separator() { return ';'; }
