#include "ui/settings/settings_wheel_relay.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include "ui/settings/settings_page.h"

SettingsWheelRelay::SettingsWheelRelay(QTabWidget* tabs)
    : SettingsWheelRelay(tabs, [tabs] { return tabs; }) {}

SettingsWheelRelay::SettingsWheelRelay(QObject* parent, std::function<QTabWidget*()> shown_tabs)
    : QObject(parent), shown_tabs_(std::move(shown_tabs)) {}

void SettingsWheelRelay::watch(QWidget* widget, Role role) {
    roles_.insert(widget, role);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) { roles_.remove(gone); });
}

void SettingsWheelRelay::take_turns_over(QWidget* widget) { watch(widget, Role::Take); }

void SettingsWheelRelay::share_turns_over(QAbstractScrollArea* view) {
    watch(view->viewport(), Role::Share);
    watch(view->verticalScrollBar(), Role::Share);
    watch(view->horizontalScrollBar(), Role::Share);
    // What the view's parts do not use is passed on to the view itself.
    watch(view, Role::ViewFrame);
}

void SettingsWheelRelay::scroll_page(int delta) {
    QTabWidget* tabs = shown_tabs_();
    if (!tabs) return;
    if (auto* page = qobject_cast<SettingsPage*>(tabs->currentWidget())) page->scroll_by_wheel(delta);
}

bool SettingsWheelRelay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const auto role = roles_.constFind(watched);
    if (role == roles_.cend()) return false;
    switch (*role) {
        case Role::Take:
            scroll_page(wheel->angleDelta().y());
            return true;
        case Role::Share:
            // A view hands the turns over its viewport on to its bars itself;
            // only those from the window system are new turns.
            if (wheel->spontaneous()) scroll_page(wheel->angleDelta().y());
            return false;
        case Role::ViewFrame: {
            // Over one of its parts the page has scrolled already; over the
            // frame around them it has not.
            const auto* view = static_cast<QWidget*>(watched);
            if (view->childAt(wheel->position().toPoint()) == nullptr) scroll_page(wheel->angleDelta().y());
            return true;
        }
    }
    return false;
}
