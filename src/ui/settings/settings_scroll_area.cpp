#include "ui/settings/settings_scroll_area.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

SettingsScrollArea::SettingsScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(true);

    auto* content = new QWidget;
    // Fixed: the area gives the content the size its sections ask for, never
    // the viewport's width, so the header strips end where the widest row does.
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    setWidget(content);
    // The page's own background shows through, as under the button bar.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // The bar would scroll by its own steps.
    verticalScrollBar()->installEventFilter(this);
}

void SettingsScrollArea::add_section(QWidget* section) { column_->addWidget(section); }

void SettingsScrollArea::scroll_by_wheel(int delta) {
    if ((pending_delta_ < 0 && delta > 0) || (pending_delta_ > 0 && delta < 0)) pending_delta_ = 0;
    pending_delta_ += delta;
    const int notches = pending_delta_ / WHEEL_NOTCH;  // C++ division cuts toward zero
    pending_delta_ -= notches * WHEEL_NOTCH;
    if (notches == 0) return;
    const int units = -notches;  // turning away from the operator scrolls up
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + units * viewport()->height() / UNITS_PER_VIEW);
}

void SettingsScrollArea::wheelEvent(QWheelEvent* event) {
    scroll_by_wheel(event->angleDelta().y());
    event->accept();
}

bool SettingsScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}
