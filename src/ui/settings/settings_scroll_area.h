#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling column of a settings page. Its content keeps the size its
// sections ask for (no stretching, no horizontal scroll) and follows them as
// they open and close; the vertical bar is always shown.
//
// The wheel anywhere over the area, its rows and its bar scrolls it by whole
// units of a tenth of its visible height, one unit per notch (120 eighths of
// a degree) turned. What a finer wheel or a touchpad sends in smaller steps
// is added up until it makes a notch; a turn the other way starts afresh.
class SettingsScrollArea : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int WHEEL_NOTCH = 120;
    static constexpr int UNITS_PER_VIEW = 10;

    explicit SettingsScrollArea(QWidget* parent = nullptr);

    // Adds `section` below the sections added so far.
    void add_section(QWidget* section);

    // Scrolls as a wheel turned by `delta` (angleDelta().y()) over the area does.
    void scroll_by_wheel(int delta);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* column_ = nullptr;
    // The part of the wheel turned that has not made a whole notch yet.
    int pending_delta_ = 0;
};
