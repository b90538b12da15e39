#include "platform/elevated_run.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/text_conversion.h"

namespace platform {

bool elevation_available() { return true; }

ElevatedRun run_elevated(const std::string& program, const std::string& parameters) {
    // The shell may hand the request to COM objects; this thread is its own.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = windows::widen(program);
    const std::wstring arguments = windows::widen(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Failures come back to the caller for the log; the shell's own error box
    // would wait for a click (the consent prompt is not such a box).
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_HIDE;

    ElevatedRun run;
    if (!ShellExecuteExW(&info)) {
        const DWORD error = GetLastError();
        if (error == ERROR_CANCELLED) {
            run.outcome = ElevatedRun::Outcome::Cancelled;
        } else {
            run.outcome = ElevatedRun::Outcome::Failed;
            run.error = windows::error_text(error);
        }
    } else if (info.hProcess == nullptr) {
        // The shell handed the request on without a process to wait for.
        run.outcome = ElevatedRun::Outcome::Failed;
        run.error = windows::error_text(ERROR_INVALID_HANDLE);
    } else {
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        run.outcome = ElevatedRun::Outcome::Ended;
        run.exit_code = static_cast<int>(code);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return run;
}

}  // namespace platform
