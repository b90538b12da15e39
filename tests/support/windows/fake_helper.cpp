#include <windows.h>

#include "platform/utf8_path.h"
#include "platform/windows/text_conversion.h"
#include "support/fake_program_behaviour.h"

namespace fake {

// The helper gets our standard handles, made inheritable in case they were
// not, and a job we are in takes it in, as a real program's helper.
void start_helper(const std::string& self) {
    const std::wstring program = platform::path_from_utf8(self).wstring();
    std::wstring command_line =
        L"\"" + program + L"\" " + platform::path_from_utf8(HELPER_ARGUMENT).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

std::string raw_command_line() { return platform::windows::narrow(GetCommandLineW()); }

}  // namespace fake
