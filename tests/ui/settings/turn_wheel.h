#pragma once

#include <QtTest/qtestspontaneevent.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// Turns the mouse wheel by `delta` (eighths of a degree; 120 is one notch)
// over the middle of `target`, as the window system does: a widget that does
// not take the turn passes it on to its parent. (A turn sent as an ordinary
// event would stop at `target`.)
inline void turn_wheel(QWidget* target, int delta) {
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}
