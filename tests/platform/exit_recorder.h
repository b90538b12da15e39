#pragma once

// Collects what an ExitWatch reports, from the watch's own thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/child_process.h"

class ExitRecorder {
public:
    platform::ExitWatch::Handler handler() {
        return [this](int code) {
            std::lock_guard lock(mutex_);
            codes_.push_back(code);
            changed_.notify_all();
        };
    }

    // The codes reported so far, once there is at least one (or after `limit`).
    std::vector<int> wait_for_report(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return !codes_.empty(); });
        return codes_;
    }

    std::vector<int> codes() {
        std::lock_guard lock(mutex_);
        return codes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> codes_;
};
