/*
 * Lets benchmark code run without a dialog blocking it, times a callable on the calling thread,
 * and reduces the rounds' times to one figure.
 */
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "ui/message_boxes.h"

// Boxes nobody sees: a benchmark measures, it does not ask.
class SilentBoxes : public MessageBoxes {
public:
    void information(const QString&, const QString&) override {}
    void warning(const QString&, const QString&) override {}
    void error(const QString&, const QString&) override {}
    // False counts as a refusal, so a step that asks first does not go ahead.
    bool question(const QString&, const QString&) override { return false; }
    std::optional<QString> text_input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<int> choose_item(const QString&, const QString&, const QStringList&) override { return std::nullopt; }
};

// How long `work` took, in nanoseconds.
inline qint64 timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

// Needs at least one value. Sorts its own copy, so the caller's order stays; 7 values give index
// 3, an even count the upper middle one.
inline qint64 median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
