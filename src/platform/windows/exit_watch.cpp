#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/child_process.h"
#include "platform/windows/child_process_state.h"

namespace platform {

// What the watching thread uses. It is shared with the thread rather than
// owned by the watch, so a watch destroyed from inside on_exit (where it
// cannot join its own thread) leaves the thread nothing that dangles.
struct WatchedProcess {
    std::shared_ptr<ChildProcess> process;
    ExitWatch::Handler on_exit;
    HANDLE handle = nullptr;  // the process's own, borrowed; it lives as long as `process`
    HANDLE cancel = nullptr;  // an event set for cancelling
    std::atomic<bool> cancelled = false;

    ~WatchedProcess() {
        if (cancel != nullptr) CloseHandle(cancel);
    }

    void run() {
        const HANDLE both[2] = {cancel, handle};  // a cancel wins when both are set
        for (;;) {
            // Without the event, or should the wait fail, short naps keep
            // both the end and a cancel noticed within milliseconds.
            if (cancel == nullptr || WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_FAILED)
                WaitForSingleObject(handle, 20);
            if (cancelled) return;
            if (const auto code = process->poll()) {
                on_exit(*code);
                return;
            }
        }
    }
};

struct ExitWatch::Waiter {
    std::shared_ptr<WatchedProcess> watched;
    std::thread thread;
};

ExitWatch::ExitWatch(std::shared_ptr<ChildProcess> process, Handler on_exit) : waiter_(new Waiter) {
    if (!process) return;
    auto watched = std::make_shared<WatchedProcess>();
    watched->handle = process->state_->process;
    watched->process = std::move(process);
    watched->on_exit = std::move(on_exit);
    watched->cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    waiter_->watched = watched;
    waiter_->thread = std::thread([watched] { watched->run(); });
}

ExitWatch::~ExitWatch() {
    if (!waiter_->thread.joinable()) return;
    waiter_->watched->cancelled = true;
    if (waiter_->watched->cancel != nullptr) SetEvent(waiter_->watched->cancel);
    // Destroyed by its own on_exit: the call is under way and the thread
    // ends right after it.
    if (waiter_->thread.get_id() == std::this_thread::get_id())
        waiter_->thread.detach();
    else
        waiter_->thread.join();
}

}  // namespace platform
