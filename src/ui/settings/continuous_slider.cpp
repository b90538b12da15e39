#include "ui/settings/continuous_slider.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The integer ticks under the slider: fine enough that a drag lands between
// any two pixels' worth of value.
constexpr int TICKS = 10000;

}  // namespace

ContinuousSlider::ContinuousSlider(double maximum, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), maximum_(maximum) {
    setRange(0, TICKS);
    setSingleStep(TICKS / 100);
    setPageStep(TICKS / 10);
    connect(this, &QSlider::valueChanged, this, &ContinuousSlider::on_value_changed);
}

void ContinuousSlider::set_position(double position) {
    position_ = std::clamp(position, 0.0, maximum_);
    setting_ = true;
    setValue(static_cast<int>(std::lround(position_ / maximum_ * TICKS)));
    setting_ = false;
}

void ContinuousSlider::on_value_changed(int tick) {
    if (setting_) return;
    position_ = tick * maximum_ / TICKS;
    emit moved(position_);
}

void ContinuousSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }
