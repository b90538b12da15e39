#pragma once

#include <QSlider>

// A horizontal slider over the real numbers from 0 to a maximum, with no step:
// a user move gives a fractional position. Positions set by the program are
// kept exactly and never reported as moves. The wheel never moves it: a turn
// over it goes on to the settings page it sits in, which scrolls.
class ContinuousSlider : public QSlider {
    Q_OBJECT
public:
    explicit ContinuousSlider(double maximum, QWidget* parent = nullptr);

    double maximum_position() const { return maximum_; }
    double position() const { return position_; }
    // Clips to 0..maximum.
    void set_position(double position);

protected:
    void wheelEvent(QWheelEvent* event) override;

signals:
    // Every user move, by drag, click, key or otherwise.
    void moved(double position);

private:
    void on_value_changed(int tick);

    double maximum_;
    double position_ = 0.0;
    bool setting_ = false;
};
