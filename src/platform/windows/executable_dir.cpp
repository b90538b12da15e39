/*
 * Asks Windows for the full path of the running program and cuts the file name off for its folder.
 */
#include "platform/executable_dir.h"

#include <windows.h>

#include <string>

#include "platform/windows/text_conversion.h"

namespace platform {
namespace {

std::wstring module_file_name() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result as long as the buffer means truncation: 260 characters do not fit in 260
        // places, so the next round tries 520.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // truncated: long paths exceed MAX_PATH
    }
}

}  // namespace

std::string executable_path() {
    return windows::narrow(module_file_name());
}

std::string executable_dir() {
    const std::wstring path = module_file_name();
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return windows::narrow(path);
    // Keep the separator of a drive root ("C:\").
    const bool root = slash == 2 && path[1] == L':';
    // "C:\a.exe" gives "C:\", since a bare "C:" means the drive's current folder; "C:\app\a.exe"
    // gives "C:\app".
    return windows::narrow(path.substr(0, root ? slash + 1 : slash));
}

}  // namespace platform
