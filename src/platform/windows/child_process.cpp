#include "platform/child_process.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/child_process_state.h"
#include "platform/windows/text_conversion.h"
#include "platform/windows_command_line.h"

namespace platform {

int ChildProcess::State::exit_code() const {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

// Windows has no polite request: both ways end the process at once.
std::optional<std::string> ChildProcess::State::end_now() const {
    if (TerminateProcess(process, 1)) return std::nullopt;
    const DWORD error = GetLastError();
    if (ended()) return std::nullopt;  // it ended by itself meanwhile
    return windows::error_text(error);
}

ChildProcess::StartResult ChildProcess::start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              const std::string& working_dir) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring command_line = windows::widen(windows_command_line(all));
    const std::wstring application = windows::widen(program);
    const std::wstring directory = windows::widen(working_dir);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The application name is given, so the program is exactly that file and
    // never one found by searching.
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
        return {nullptr, windows::error_text(GetLastError())};
    }
    CloseHandle(info.hThread);
    auto state = std::make_unique<State>();
    state->process = info.hProcess;
    state->pid = info.dwProcessId;
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state))), {}};
}

ChildProcess::StartResult ChildProcess::open(std::int64_t pid) {
    // Ids are 32 bits wide; 0 is the idle process, which cannot be opened.
    if (pid <= 0 || pid > 0xFFFFFFFF) return {nullptr, windows::error_text(ERROR_INVALID_PARAMETER)};
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                       FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return {nullptr, windows::error_text(GetLastError())};
    auto state = std::make_unique<State>();
    state->process = process;
    state->pid = static_cast<DWORD>(pid);
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state))), {}};
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() = default;

std::int64_t ChildProcess::id() const { return state_->pid; }

std::optional<int> ChildProcess::poll() {
    if (!state_->ended()) return std::nullopt;
    return state_->exit_code();
}

std::optional<std::string> ChildProcess::terminate() { return state_->end_now(); }

std::optional<std::string> ChildProcess::kill() { return state_->end_now(); }

// A program started by this tool has a console of its own. Closing that
// console's window sends every program in it CTRL_CLOSE_EVENT, on which a
// console program may shut down in its own way. This process has no console
// (it is a window program), so it borrows the server's for a moment to learn
// the window, and lets go of it before the close reaches anyone.
ChildProcess::ConsoleClose ChildProcess::close_console() {
    using Outcome = ConsoleClose::Outcome;
    if (state_->ended()) return {Outcome::Sent, {}};
    if (!AttachConsole(state_->pid)) return {Outcome::Failed, windows::error_text(GetLastError())};
    const HWND window = GetConsoleWindow();
    FreeConsole();
    if (window == nullptr) return {Outcome::Failed, windows::error_text(ERROR_INVALID_WINDOW_HANDLE)};
    if (!PostMessageW(window, WM_CLOSE, 0, 0)) return {Outcome::Failed, windows::error_text(GetLastError())};
    return {Outcome::Sent, {}};
}

ChildProcess::WaitResult ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto ms = std::clamp<long long>(timeout.count(), 0, INFINITE - 1);
    switch (WaitForSingleObject(state_->process, static_cast<DWORD>(ms))) {
        case WAIT_OBJECT_0:
            return {WaitResult::Outcome::Ended, state_->exit_code(), {}};
        case WAIT_TIMEOUT:
            return {WaitResult::Outcome::TimedOut, 0, {}};
        default:
            return {WaitResult::Outcome::Failed, 0, windows::error_text(GetLastError())};
    }
}

}  // namespace platform
