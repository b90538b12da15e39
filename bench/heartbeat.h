#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest gap in the event loop of the thread it lives on: a 1 ms timer
// that notes how long it waited between its beats, as long as it runs.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, since_last_.restart()); });
    }
    void start() {
        longest_ = 0;
        since_last_.start();
        timer_.start();
    }
    qint64 stop() {
        timer_.stop();
        return std::max(longest_, since_last_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer since_last_;
    qint64 longest_ = 0;
};

// Runs the event loop until `done` holds or `timeout_ms` passes.
inline bool run_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
