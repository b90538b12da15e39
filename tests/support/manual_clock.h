#pragma once

#include <QPointer>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/app/clock.h"

// A clock that moves only when the test moves it. Actions fall due in the
// order of their times (then of their scheduling), as timers would fire.
class ManualClock : public Clock {
public:
    qint64 now_ms() const override { return now_; }

    void call_after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
        pending_.push_back({now_ + delay.count(), next_order_++, QPointer<QObject>(context), std::move(action)});
    }

    // Moves time on by `step`, running every action that falls due on the way.
    void advance(std::chrono::milliseconds step) {
        const qint64 until = now_ + step.count();
        for (;;) {
            auto due = std::min_element(pending_.begin(), pending_.end(), [](const Timer& a, const Timer& b) {
                return a.at != b.at ? a.at < b.at : a.order < b.order;
            });
            if (due == pending_.end() || due->at > until) break;
            Timer timer = std::move(*due);
            pending_.erase(due);
            now_ = std::max(now_, timer.at);
            if (timer.context) timer.action();
        }
        now_ = until;
    }

    // Runs the event loop and moves time on in small steps, as time would
    // pass, until `done` or until `limit` of this clock's time has passed.
    template <typename Done>
    bool run_until(Done done, std::chrono::milliseconds limit = std::chrono::minutes(10),
                   std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
        for (std::chrono::milliseconds passed{0}; passed <= limit; passed += step) {
            if (done()) return true;
            QTest::qWait(2);
            advance(step);
        }
        return done();
    }

    // Moves time on by `step` at once, as a machine that slept: actions that
    // fell due meanwhile run late, all at the new time.
    void jump(std::chrono::milliseconds step) {
        now_ += step.count();
        advance(std::chrono::milliseconds(0));
    }

private:
    struct Timer {
        qint64 at;
        std::uint64_t order;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    qint64 now_ = 1'765'000'000'000;  // a fixed day in 2025
    std::uint64_t next_order_ = 0;
    std::vector<Timer> pending_;
};
