#include "ui/settings/settings_scroll_tabs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int WHEEL_NOTCH = 120;
constexpr int UNITS_PER_VIEW = 10;

}  // namespace

void resize_scroll_content(QScrollArea* scroll_area) {
    if (scroll_area == nullptr) return;
    if (QWidget* content = scroll_area->widget()) content->adjustSize();
}

SettingsScrollTabs::SettingsScrollTabs(QWidget* window, QTabWidget* tabs, QWidget* game_page,
                                       QWidget* usersettings_page)
    : QObject(window),
      window_(window),
      tabs_(tabs),
      game_page_(game_page),
      usersettings_page_(usersettings_page) {
    create_scaffold(game_tab(), QStringLiteral("game"));
    create_scaffold(usersettings_tab(), QStringLiteral("usersettings"));
    // An application-wide filter sees the wheel before any widget does, so no
    // slider, entry or combo box of the window ever turns with it.
    qApp->installEventFilter(this);
}

SettingsScrollTabs::Scaffold SettingsScrollTabs::game_tab() {
    return {game_page_, game_scroll_area, game_scrollbar, game_content, game_button_bar, game_initialized};
}

SettingsScrollTabs::Scaffold SettingsScrollTabs::usersettings_tab() {
    return {usersettings_page_,   usersettings_scroll_area, usersettings_scrollbar,
            usersettings_content, usersettings_button_bar,  usersettings_initialized};
}

void SettingsScrollTabs::create_scaffold(Scaffold tab, const QString& prefix) {
    tab.scroll_area = new QScrollArea(tab.page);
    tab.scroll_area->setObjectName(prefix + QStringLiteral("_scroll_area"));
    tab.scroll_area->setFrameShape(QFrame::NoFrame);
    tab.scroll_area->setWidgetResizable(false);
    tab.scroll_area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tab.scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tab.scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tab.scroll_area->hide();
    tab.scrollbar = tab.scroll_area->verticalScrollBar();
    tab.scrollbar->setObjectName(prefix + QStringLiteral("_scrollbar"));

    tab.content = new QWidget(tab.page);
    tab.content->setObjectName(prefix + QStringLiteral("_content"));
    auto* content_layout = new QVBoxLayout(tab.content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    // The content takes the size its sections ask for, and follows it as they
    // open and close: that size is how far the tab scrolls.
    content_layout->setSizeConstraint(QLayout::SetFixedSize);
    tab.content->hide();

    tab.button_bar = new QWidget(tab.page);
    tab.button_bar->setObjectName(prefix + QStringLiteral("_button_bar"));
    tab.button_bar->hide();
}

void SettingsScrollTabs::connect_layout_triggers() {
    triggers_connected_ = true;
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsScrollTabs::on_tab_changed);
}

void SettingsScrollTabs::schedule(void (SettingsScrollTabs::*pass)()) {
    QTimer::singleShot(LAYOUT_DELAY_MS, this, pass);
}

void SettingsScrollTabs::on_tab_changed(int index) {
    const QWidget* page = tabs_->widget(index);
    if (page == game_page_) schedule(&SettingsScrollTabs::update_game_layout);
    if (page == usersettings_page_) schedule(&SettingsScrollTabs::update_usersettings_layout);
}

void SettingsScrollTabs::update_game_layout() { run_layout_pass(game_tab(), true); }

void SettingsScrollTabs::update_usersettings_layout() { run_layout_pass(usersettings_tab(), false); }

void SettingsScrollTabs::run_layout_pass(Scaffold tab, bool resize_content) {
    if (!tab.initialized) {
        tab.scroll_area->setWidget(tab.content);
        // The page's own background shows through, as under the button bar.
        tab.scroll_area->viewport()->setAutoFillBackground(false);
        tab.content->setAutoFillBackground(false);
        tab.content->show();
        tab.initialized = true;
    }
    if (!tab.page->isVisible()) return;
    if (resize_content) resize_scroll_content(tab.scroll_area);
    // Once placed, the scroll area and the button bar follow the page's size
    // through its layout; a later pass finds them in place.
    if (tab.page->layout() != nullptr) return;

    auto* page_layout = new QVBoxLayout(tab.page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);
    page_layout->addWidget(tab.scroll_area, 1);
    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(5, 5, 5, 0);
    bar_row->addWidget(tab.button_bar);
    page_layout->addLayout(bar_row);
    tab.scroll_area->show();
    tab.button_bar->show();
}

QScrollArea* SettingsScrollTabs::scroll_area_of(const QWidget* page) const {
    if (page == game_page_) return game_scroll_area;
    if (page == usersettings_page_) return usersettings_scroll_area;
    return nullptr;
}

void SettingsScrollTabs::scroll_by_wheel(int delta) {
    QScrollArea* scroll_area = scroll_area_of(tabs_->currentWidget());
    if (scroll_area == nullptr) return;

    const int units = -delta / WHEEL_NOTCH;  // C++ division cuts toward zero
    QScrollBar* bar = scroll_area->verticalScrollBar();
    bar->setValue(bar->value() + units * scroll_area->viewport()->height() / UNITS_PER_VIEW);
}

bool SettingsScrollTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && !forwarding_wheel_ && watched->isWidgetType()) {
        auto* receiver = static_cast<QWidget*>(watched);
        if (receiver->window() == window_) return handle_wheel(receiver, static_cast<QWheelEvent*>(event));
    }
    if (watched == window_ && triggers_connected_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        schedule(&SettingsScrollTabs::update_usersettings_layout);
    }
    return false;
}

bool SettingsScrollTabs::handle_wheel(QWidget* receiver, QWheelEvent* event) {
    scroll_by_wheel(event->angleDelta().y());
    // Text views such as the log panel still scroll under the pointer. The
    // event goes to them directly and is not passed on to their parents, so
    // the settings tab never scrolls twice for one turn of the wheel.
    if (scrolls_by_itself(receiver)) {
        QWheelEvent copy(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                         event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                         event->source(), event->pointingDevice());
        forwarding_wheel_ = true;
        QCoreApplication::sendEvent(receiver, &copy);
        forwarding_wheel_ = false;
    }
    return true;
}

bool SettingsScrollTabs::scrolls_by_itself(QWidget* receiver) const {
    QWidget* area = nullptr;
    if (auto* bar = qobject_cast<QScrollBar*>(receiver)) {
        // A scroll area's bars sit in a container inside the area.
        area = bar->parentWidget() != nullptr ? bar->parentWidget()->parentWidget() : nullptr;
    } else if (auto* scroll_area = qobject_cast<QAbstractScrollArea*>(receiver->parentWidget());
               scroll_area != nullptr && scroll_area->viewport() == receiver) {
        area = scroll_area;
    }
    return qobject_cast<QAbstractScrollArea*>(area) != nullptr && area != game_scroll_area &&
           area != usersettings_scroll_area;
}
