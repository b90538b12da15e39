#include "platform/captured_run.h"

#include <windows.h>

#include <thread>

#include "platform/windows/text_conversion.h"
#include "platform/windows_command_line.h"

namespace platform {
namespace {

std::string from_ansi(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return windows::narrow(wide);
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    HANDLE* out() {
        reset();
        return &h_;
    }
    void reset() {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

std::string read_all(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    return bytes;
}

CapturedRun failure() {
    CapturedRun run;
    run.error = windows::error_text(GetLastError());
    return run;
}

// The child inherits only its three standard handles, so a run on another
// thread never holds our pipes open.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        ok_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
              UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                        handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~InheritList() {
        if (ok_) DeleteProcThreadAttributeList(list_);
    }
    bool ok() const { return ok_; }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ok_ = false;
};

}  // namespace

CapturedRun run_captured(std::string_view program, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write;
    if (!CreatePipe(out_read.out(), out_write.out(), &inheritable, 0) ||
        !CreatePipe(err_read.out(), err_write.out(), &inheritable, 0))
        return failure();
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
    if (input.get() == nullptr) return failure();

    InheritList inherit({input.get(), out_write.get(), err_write.get()});
    if (!inherit.ok()) return failure();

    std::vector<std::string> words{std::string(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::wstring command_line = windows::widen(windows_command_line(words));
    // A path is handed over as the application, so that file is started and
    // nothing is searched. A bare name goes without one: CreateProcessW then
    // searches for it the way the system does for a typed command (adding
    // ".exe").
    const bool is_path = program.find_first_of("\\/") != std::string_view::npos;
    const std::wstring application = is_path ? windows::widen(program) : std::wstring();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    startup.lpAttributeList = inherit.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(is_path ? application.c_str() : nullptr, command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        nullptr, &startup.StartupInfo, &info))
        return failure();
    Handle process(info.hProcess);
    CloseHandle(info.hThread);
    out_write.reset();
    err_write.reset();
    input.reset();

    CapturedRun run;
    run.started = true;
    std::string error_bytes;
    std::thread error_reader([&] { error_bytes = read_all(err_read.get()); });
    const std::string output_bytes = read_all(out_read.get());
    error_reader.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.get(), &code)) run.exit_code = static_cast<int>(code);
    run.standard_output = from_ansi(output_bytes);
    run.error_output = from_ansi(error_bytes);
    return run;
}

}  // namespace platform
