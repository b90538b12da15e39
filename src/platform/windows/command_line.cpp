/*
 * Splits the process's wide command line, because argv can lose characters outside the ANSI code
 * page.
 */
#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/text_conversion.h"

namespace platform {

std::vector<std::string> own_arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Entry 0 is the program; a failed split gives an empty list.
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(windows::narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace platform
