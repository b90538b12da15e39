#include "platform/captured_run.h"
#include "platform/captured_run_wait.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/windows/text_conversion.h"
#include "platform/windows_command_line.h"

namespace platform {
namespace {

using captured::Clock;
using captured::Deadline;
using captured::StopWatch;

// How long output is still read after a kill: a process outside the killed
// job may hold the streams open for good.
constexpr std::chrono::milliseconds READ_AFTER_KILL{500};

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
    explicit Handle(HANDLE h) { reset(h); }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    void reset(HANDLE h = nullptr) {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }

private:
    HANDLE h_ = nullptr;
};

CapturedRun failure() {
    CapturedRun run;
    run.error = windows::error_text(GetLastError());
    return run;
}

// WaitFor*Object's wait for `deadline`: INFINITE without one.
DWORD milliseconds_until(const Deadline& deadline) {
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

// One output stream of the child. The read end belongs to a named pipe read
// with overlapped I/O, which anonymous pipes cannot do: so both streams, the
// time limit and the child can be waited for on one thread, and a read that
// a stray process keeps waiting can be given up.
class OutputPipe {
public:
    OutputPipe() = default;
    ~OutputPipe() { give_up(); }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // Makes the pipe, with an inheritable write end for the child.
    bool create(SECURITY_ATTRIBUTES* inheritable) {
        static std::atomic<unsigned> serial{0};
        const std::wstring name = L"\\\\.\\pipe\\quorvane-captured-run-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
        read_end_.reset(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0,
            nullptr));
        if (read_end_.get() == nullptr) return false;
        write_end_.reset(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, inheritable,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return write_end_.get() != nullptr && event_.get() != nullptr;
    }

    HANDLE write_end() const { return write_end_.get(); }
    void close_write_end() { write_end_.reset(); }

    bool open() const { return open_; }
    HANDLE event() const { return event_.get(); }
    const std::string& bytes() const { return bytes_; }

    // Starts the next read; its end sets event().
    void start_read() {
        overlapped_ = {};
        overlapped_.hEvent = event_.get();
        if (ReadFile(read_end_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) ||
            GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return;
        }
        open_ = false;  // every writer has closed the pipe
    }

    // Takes what the read that set event() brought, and starts the next.
    void finish_read() {
        if (collect(FALSE)) start_read();
    }

    // Stops reading; a read still waiting is cancelled.
    void give_up() {
        if (pending_) {
            CancelIoEx(read_end_.get(), &overlapped_);
            collect(TRUE);
        }
        open_ = false;
    }

private:
    // The pending read's result; false when the stream has ended.
    bool collect(BOOL wait) {
        pending_ = false;
        DWORD n = 0;
        if (!GetOverlappedResult(read_end_.get(), &overlapped_, &n, wait)) {
            open_ = false;
            return false;
        }
        bytes_.append(buffer_, n);
        return true;
    }

    Handle read_end_, write_end_, event_;
    OVERLAPPED overlapped_{};
    char buffer_[4096];
    bool pending_ = false;
    bool open_ = true;
    std::string bytes_;
};

// Reads both streams until they have ended (true) or the deadline has come
// (false).
bool read_until(OutputPipe& out, OutputPipe& err, const Deadline& deadline) {
    for (;;) {
        HANDLE events[2];
        OutputPipe* pipes[2];
        DWORD count = 0;
        for (OutputPipe* pipe : {&out, &err}) {
            if (!pipe->open()) continue;
            events[count] = pipe->event();
            pipes[count++] = pipe;
        }
        if (count == 0) return true;
        if (deadline && Clock::now() >= *deadline) return false;
        const DWORD waited = WaitForMultipleObjects(count, events, FALSE, milliseconds_until(deadline));
        if (waited == WAIT_TIMEOUT) return false;
        if (waited >= WAIT_OBJECT_0 + count) {  // cannot wait: nothing more can be read
            out.give_up();
            err.give_up();
            return true;
        }
        pipes[waited - WAIT_OBJECT_0]->finish_read();
    }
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

// The processes of a run that may be killed: the child, put in the job
// before it runs, and every process it starts, which the job takes in too.
// Where the child cannot be put in a job, the kill reaches only the child.
class KillableTree {
public:
    explicit KillableTree(HANDLE process) : process_(process), job_(CreateJobObjectW(nullptr, nullptr)) {
        in_job_ = job_.get() != nullptr && AssignProcessToJobObject(job_.get(), process);
    }

    void kill() {
        if (!(in_job_ && TerminateJobObject(job_.get(), 1))) TerminateProcess(process_, 1);
    }

private:
    HANDLE process_;
    Handle job_;
    bool in_job_ = false;
};

bool ends_by(HANDLE process, const Deadline& deadline) {
    return WaitForSingleObject(process, milliseconds_until(deadline)) == WAIT_OBJECT_0;
}

}  // namespace

CapturedRun run_captured(std::string_view program, const std::vector<std::string>& arguments,
                         std::optional<std::chrono::milliseconds> time_limit, const std::atomic<bool>* stop) {
    const Deadline deadline = time_limit ? Deadline(Clock::now() + *time_limit) : std::nullopt;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OutputPipe out, err;
    if (!out.create(&inheritable) || !err.create(&inheritable)) return failure();
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
    if (input.get() == nullptr) return failure();

    InheritList inherit({input.get(), out.write_end(), err.write_end()});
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
    startup.StartupInfo.hStdOutput = out.write_end();
    startup.StartupInfo.hStdError = err.write_end();
    startup.lpAttributeList = inherit.get();
    PROCESS_INFORMATION info{};
    // A run that may be killed starts suspended, so it is in its job before
    // it can start anything.
    const bool killable = time_limit || stop;
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                        (killable ? CREATE_SUSPENDED : 0);
    if (!CreateProcessW(is_path ? application.c_str() : nullptr, command_line.data(), nullptr, nullptr, TRUE,
                        flags, nullptr, nullptr, &startup.StartupInfo, &info))
        return failure();
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    std::optional<KillableTree> tree;
    if (killable) {
        tree.emplace(process.get());
        ResumeThread(thread.get());
    }
    out.close_write_end();
    err.close_write_end();
    input.reset();

    CapturedRun run;
    run.started = true;
    out.start_read();
    err.start_read();
    const StopWatch watch{deadline, stop};
    bool streams_ended = false;
    bool ended = false;
    while (!watch.stopped()) {
        const Deadline until = watch.next_look();
        if (!streams_ended) streams_ended = read_until(out, err, until);
        if (streams_ended) ended = ends_by(process.get(), until);
        if (ended || watch.past_deadline()) break;
    }
    if (!ended && tree) {
        run.stopped = watch.stopped();
        run.timed_out = !run.stopped;
        tree->kill();
        read_until(out, err, Clock::now() + READ_AFTER_KILL);
        ended = ends_by(process.get(), Clock::now() + READ_AFTER_KILL);
    }
    out.give_up();
    err.give_up();
    DWORD code = 0;
    if (ended && GetExitCodeProcess(process.get(), &code)) run.exit_code = static_cast<int>(code);
    run.standard_output = from_ansi(out.bytes());
    run.error_output = from_ansi(err.bytes());
    return run;
}

}  // namespace platform
