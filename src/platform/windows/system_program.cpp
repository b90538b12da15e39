/*
 * Builds the full path of a program in the Windows system folder, so that starting it needs no
 * search.
 */
#include "platform/system_program.h"

#include <windows.h>

#include "platform/windows/text_conversion.h"

namespace platform {

std::string system_folder() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // When the buffer is too small, the result is the size needed, terminating null included.
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryW(folder.data(), length);
    }
    folder.resize(length);
    return windows::narrow(folder);
}

std::string system_program(const std::string& name) { return system_folder() + "\\" + name + ".exe"; }

}  // namespace platform
