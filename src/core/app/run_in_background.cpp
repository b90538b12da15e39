#include "core/app/run_in_background.h"

#include <chrono>

namespace {

// Far more than the tool ever runs at once (a few pieces of work per server);
// the cap only stops runaway growth.
constexpr int MAX_THREADS = 512;
// Idle threads end soon; the work comes in bursts.
constexpr std::chrono::seconds IDLE_THREAD_EXPIRY{30};

// Destroyed at exit like Qt's own pool, waiting for the work under way
// (work that could take long is told to end when the tool closes).
struct BackgroundThreads : QThreadPool {
    BackgroundThreads() {
        setMaxThreadCount(MAX_THREADS);
        setExpiryTimeout(static_cast<int>(std::chrono::milliseconds(IDLE_THREAD_EXPIRY).count()));
    }
};

}  // namespace

QThreadPool& background_threads() {
    static BackgroundThreads threads;
    return threads;
}
