#include "ui/settings/settings_wheel_relay.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include "ui/settings/settings_page.h"

namespace {

// How a watched widget treats a turn over it.
const char* const ROLE = "settings_wheel_role";
enum Role { Take = 1, Share, ViewFrame };

}  // namespace

SettingsWheelRelay::SettingsWheelRelay(QTabWidget* tabs) : QObject(tabs), tabs_(tabs) {}

void SettingsWheelRelay::take_turns_over(QWidget* widget) {
    widget->setProperty(ROLE, Take);
    widget->installEventFilter(this);
}

void SettingsWheelRelay::share_turns_over(QAbstractScrollArea* view) {
    for (QWidget* part : {view->viewport(), static_cast<QWidget*>(view->verticalScrollBar()),
                          static_cast<QWidget*>(view->horizontalScrollBar())}) {
        part->setProperty(ROLE, Share);
        part->installEventFilter(this);
    }
    // What the view's parts do not use is passed on to the view itself.
    view->setProperty(ROLE, ViewFrame);
    view->installEventFilter(this);
}

void SettingsWheelRelay::scroll_page(int delta) {
    if (auto* page = qobject_cast<SettingsPage*>(tabs_->currentWidget())) page->scroll_by_wheel(delta);
}

bool SettingsWheelRelay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    switch (watched->property(ROLE).toInt()) {
        case Take:
            scroll_page(wheel->angleDelta().y());
            return true;
        case Share:
            // A view hands the turns over its viewport on to its bars itself;
            // only those from the window system are new turns.
            if (wheel->spontaneous()) scroll_page(wheel->angleDelta().y());
            return false;
        case ViewFrame: {
            // Over one of its parts the page has scrolled already; over the
            // frame around them it has not.
            const auto* view = static_cast<QWidget*>(watched);
            if (view->childAt(wheel->position().toPoint()) == nullptr) scroll_page(wheel->angleDelta().y());
            return true;
        }
        default:
            return false;
    }
}
