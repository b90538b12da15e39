#pragma once

// Shared by the start-up probes: reports, on the first paint of a window, the
// monotonic clock (so the runner can subtract the moment it started the
// process), the time since the system created the process (what a Windows
// build under Wine reports, where the two sides share no clock) and the peak
// resident memory, then ends the program.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <QDateTime>

#include <chrono>
#include <cstdio>

#include "platform/process_usage.h"

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // After this paint has been delivered.
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first_paint_ns %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                if (const auto usage = platform::process_usage(QCoreApplication::applicationPid()))
                    std::printf("since_created_ms %lld\n",
                                static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - usage->started_ms));
                std::printf("peak_rss_kb %lld\n", peak_rss_kb());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static long long peak_rss_kb() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    bool reported_ = false;
};
