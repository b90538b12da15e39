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

void refresh_scroll_region(QScrollArea* canvas) {
    if (canvas == nullptr) return;
    if (QWidget* inner = canvas->widget()) inner->adjustSize();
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
    return {game_page_,    game_canvas,    game_scrollbar,
            game_scrollable_frame, game_btn_frame, game_initialized};
}

SettingsScrollTabs::Scaffold SettingsScrollTabs::usersettings_tab() {
    return {usersettings_page_,    usersettings_canvas,    usersettings_scrollbar,
            usersettings_scrollable_frame, usersettings_btn_frame, usersettings_initialized};
}

void SettingsScrollTabs::create_scaffold(Scaffold tab, const QString& prefix) {
    tab.canvas = new QScrollArea(tab.page_frame);
    tab.canvas->setObjectName(prefix + QStringLiteral("_canvas"));
    tab.canvas->setFrameShape(QFrame::NoFrame);
    tab.canvas->setWidgetResizable(false);
    tab.canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tab.canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tab.canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tab.canvas->hide();
    tab.scrollbar = tab.canvas->verticalScrollBar();
    tab.scrollbar->setObjectName(prefix + QStringLiteral("_scrollbar"));

    tab.scrollable_frame = new QWidget(tab.page_frame);
    tab.scrollable_frame->setObjectName(prefix + QStringLiteral("_scrollable_frame"));
    auto* inner_layout = new QVBoxLayout(tab.scrollable_frame);
    inner_layout->setContentsMargins(0, 0, 0, 0);
    inner_layout->setSpacing(0);
    // The inner frame takes the size its content asks for, and follows it as
    // sections open and close: that size is the scroll region.
    inner_layout->setSizeConstraint(QLayout::SetFixedSize);
    tab.scrollable_frame->hide();

    tab.btn_frame = new QWidget(tab.page_frame);
    tab.btn_frame->setObjectName(prefix + QStringLiteral("_btn_frame"));
    tab.btn_frame->hide();
}

void SettingsScrollTabs::bind_layout_triggers() {
    triggers_bound_ = true;
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsScrollTabs::on_tab_changed);
}

void SettingsScrollTabs::schedule(void (SettingsScrollTabs::*pass)()) {
    QTimer::singleShot(LAYOUT_DELAY_MS, this, pass);
}

void SettingsScrollTabs::on_tab_changed(int index) {
    if (index == GAME_TAB_INDEX) schedule(&SettingsScrollTabs::update_game_layout);
    if (index == USERSETTINGS_TAB_INDEX) schedule(&SettingsScrollTabs::update_usersettings_layout);
}

void SettingsScrollTabs::update_game_layout() { run_layout_pass(game_tab(), true); }

void SettingsScrollTabs::update_usersettings_layout() { run_layout_pass(usersettings_tab(), false); }

void SettingsScrollTabs::run_layout_pass(Scaffold tab, bool refresh_region) {
    if (!tab.initialized) {
        tab.canvas->setWidget(tab.scrollable_frame);
        // The page's own background shows through, as under the button bar.
        tab.canvas->viewport()->setAutoFillBackground(false);
        tab.scrollable_frame->setAutoFillBackground(false);
        tab.scrollable_frame->show();
        tab.initialized = true;
    }
    if (!tab.page_frame->isVisible()) return;
    if (refresh_region) refresh_scroll_region(tab.canvas);
    // Once placed, the canvas and the button bar follow the page's size
    // through its layout; a later pass finds them in place.
    if (tab.page_frame->layout() != nullptr) return;

    auto* page_layout = new QVBoxLayout(tab.page_frame);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);
    page_layout->addWidget(tab.canvas, 1);
    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(5, 5, 5, 0);
    bar_row->addWidget(tab.btn_frame);
    page_layout->addLayout(bar_row);
    tab.canvas->show();
    tab.btn_frame->show();
}

void SettingsScrollTabs::on_mousewheel(int delta) {
    QScrollArea* canvas = nullptr;
    if (tabs_->currentIndex() == GAME_TAB_INDEX) canvas = game_canvas;
    if (tabs_->currentIndex() == USERSETTINGS_TAB_INDEX) canvas = usersettings_canvas;
    if (canvas == nullptr) return;

    const int units = -delta / WHEEL_NOTCH;  // C++ division cuts toward zero
    QScrollBar* bar = canvas->verticalScrollBar();
    bar->setValue(bar->value() + units * canvas->viewport()->height() / UNITS_PER_VIEW);
}

bool SettingsScrollTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && !forwarding_wheel_ && watched->isWidgetType()) {
        auto* receiver = static_cast<QWidget*>(watched);
        if (receiver->window() == window_) return handle_wheel(receiver, static_cast<QWheelEvent*>(event));
    }
    if (watched == window_ && triggers_bound_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        schedule(&SettingsScrollTabs::update_usersettings_layout);
    }
    return false;
}

bool SettingsScrollTabs::handle_wheel(QWidget* receiver, QWheelEvent* event) {
    on_mousewheel(event->angleDelta().y());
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
    return qobject_cast<QAbstractScrollArea*>(area) != nullptr && area != game_canvas &&
           area != usersettings_canvas;
}
