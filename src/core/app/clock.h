#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Time as the tool's time-driven behaviour sees it: watchdog delays, stop
// waits, uptimes. Tests hand in a clock they move themselves, so nothing
// waits real minutes.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time in milliseconds since 1970-01-01 UTC.
    virtual qint64 now_ms() const = 0;

    // Calls `action` once, on `context`'s thread, `delay` from now; never
    // after `context` is gone.
    virtual void call_after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;

    // The real clock, shared by the whole tool.
    static Clock& system();
};

class SystemClock : public Clock {
public:
    qint64 now_ms() const override { return QDateTime::currentMSecsSinceEpoch(); }
    void call_after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
        QTimer::singleShot(delay, context, std::move(action));
    }
};

inline Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}
