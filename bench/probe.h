#pragma once

// Shared by the start-up probes: reports, on the first paint of a window, the
// monotonic clock (so the runner can subtract the moment it started the
// process), the time since the system created the process (what a Windows
// build under Wine reports, where the two sides share no clock) and the peak
// resident memory, then ends the program. Given `settled`, the memory is
// reported (and the program ended) only once it holds and a moment more has
// passed: what the window builds right after its first paint counts too.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/process_usage.h"

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QWidget* window, std::function<bool()> settled = {}) : settled_(std::move(settled)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // After this paint has been delivered.
            QTimer::singleShot(0, this, [this] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first_paint_ns %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                if (const auto usage = platform::process_usage(QCoreApplication::applicationPid()))
                    std::printf("since_created_ms %lld\n",
                                static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - usage->started_ms));
                std::fflush(stdout);
                if (settled_)
                    report_memory_once_settled();
                else
                    report_memory_and_quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int SETTLE_POLL_MS = 20;
    static constexpr int SETTLE_EXTRA_MS = 2000;

    static void report_memory_and_quit() {
        std::printf("peak_rss_kb %lld\n", peak_rss_kb());
        std::fflush(stdout);
        QApplication::quit();
    }

    void report_memory_once_settled() {
        if (!settled_()) {
            QTimer::singleShot(SETTLE_POLL_MS, this, [this] { report_memory_once_settled(); });
            return;
        }
        QTimer::singleShot(SETTLE_EXTRA_MS, this, [] { report_memory_and_quit(); });
    }

    static long long peak_rss_kb() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    std::function<bool()> settled_;
    bool reported_ = false;
};
