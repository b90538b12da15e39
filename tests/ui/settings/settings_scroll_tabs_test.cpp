/*
 * Drives a real main window through Qt's event loop to check when the two settings tabs get their
 * layout and which scroll bar a wheel turn moves. The plain tests build their own window, so they
 * can look at the tabs before it is shown; the fixture first puts a 6000 px high widget in the
 * game tab and then shows the window. Layout passes run later, from the event loop, so the tests
 * wait for a flag or for visibility before they measure.
 */
#include "ui/settings/settings_scroll_tabs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/server/server_tab.h"
#include "support/temp_app_dir.h"

namespace {

// sendEvent returns once the event has been handled, so callers can read the scroll bar right
// after the call. In the tests below a positive delta lowers the bar's value and a negative one
// raises it.
void turn_wheel(QWidget* target, int delta) {
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// A shown main window whose game settings tab holds content far taller than
// the window, with a slider in it.
class ScrollingTab : public ::testing::Test {
protected:
    void SetUp() override {
        tabs = window.settings_scroll;
        auto* tall = new QWidget;
        tall->setFixedSize(300, 6000);
        slider = new QSlider(Qt::Horizontal, tall);
        slider->setRange(0, 100);
        slider->setValue(40);
        slider->setGeometry(10, 10, 150, 20);
        // The content's layout makes the tall widget, and the slider with it, part of the window's
        // widget tree, so the window deletes both.
        tabs->game_content->layout()->addWidget(tall);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void open_game_tab() {
        window.tabs->setCurrentWidget(window.game_page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->game_scroll_area->isVisible(); }));
    }

    // Makes the tab's visible height VIEW_HEIGHT, so one unit is UNIT px. At
    // the window's smallest height the view is about 400 px high (a pixel
    // more or less with another system's style and fonts), so a height well
    // above that can be had everywhere.
    static constexpr int VIEW_HEIGHT = 450;
    static constexpr int UNIT = VIEW_HEIGHT / 10;
    void make_view_high() {
        QWidget* view = tabs->game_scroll_area->viewport();
        // The window grows by what the view lacks: from 400 px by 450 - 400 = 50. The view needs
        // its layout by then, so open_game_tab() comes first.
        window.resize(window.width(), window.height() + VIEW_HEIGHT - view->height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == VIEW_HEIGHT; }))
            << "view " << view->height() << " px high, window at least " << window.minimumHeight() << " px";
    }

    // Declared before the window, so it is built earlier and destroyed later than the window that
    // uses its context.
    TempAppDir dir;
    MainWindow window{dir.context};
    SettingsScrollTabs* tabs = nullptr;
    QSlider* slider = nullptr;
};

TEST(SettingsScrollTabs, ScaffoldsWaitForTheirFirstLayoutPass) {
    TempAppDir dir;
    MainWindow window(dir.context);
    SettingsScrollTabs* tabs = window.settings_scroll;
    EXPECT_FALSE(tabs->game_initialized);
    EXPECT_FALSE(tabs->usersettings_initialized);
    // The content widget exists by now, but the scroll area gets it only in the layout pass.
    EXPECT_EQ(tabs->game_scroll_area->widget(), nullptr);
    EXPECT_EQ(tabs->game_scrollbar, tabs->game_scroll_area->verticalScrollBar());
    EXPECT_EQ(tabs->usersettings_button_bar->parentWidget(), window.usersettings_page);

    // The window coming up schedules the user settings pass: it sets the
    // content in the scroll area although that tab is not shown, and places
    // nothing else.
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->usersettings_initialized; }));
    EXPECT_EQ(tabs->usersettings_scroll_area->widget(), tabs->usersettings_content);
    EXPECT_EQ(window.usersettings_page->layout(), nullptr);
    EXPECT_FALSE(tabs->game_initialized);
}

TEST(SettingsScrollTabs, FirstVisitShowsThePageAfterThePass) {
    TempAppDir dir;
    MainWindow window(dir.context);
    SettingsScrollTabs* tabs = window.settings_scroll;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.tabs->setCurrentWidget(window.game_page);
    // No event loop has run since the switch, so the pass is still to come.
    EXPECT_FALSE(tabs->game_scroll_area->isVisible());
    EXPECT_FALSE(tabs->game_button_bar->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->game_scroll_area->isVisible(); }));
    EXPECT_TRUE(tabs->game_initialized);
    EXPECT_TRUE(tabs->game_button_bar->isVisible());
    EXPECT_TRUE(tabs->game_scrollbar->isVisible());
    // The button bar lies below the scroll area, the scroll bar at its right.
    EXPECT_GE(tabs->game_button_bar->y(), tabs->game_scroll_area->geometry().bottom());
    // Both positions are mapped to the window, because a widget's own x() counts from its parent.
    EXPECT_GT(tabs->game_scrollbar->mapTo(&window, QPoint()).x(),
              tabs->game_scroll_area->viewport()->mapTo(&window, QPoint()).x());
}

TEST(SettingsScrollTabs, LeavingWithinTheDelayOnlySetsTheContentInTheScrollArea) {
    TempAppDir dir;
    MainWindow window(dir.context);
    SettingsScrollTabs* tabs = window.settings_scroll;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.tabs->setCurrentWidget(window.game_page);
    // Both switches happen before the event loop runs again, so the pass finds the game page
    // hidden and leaves its parts unplaced. The next visit has to finish the placing.
    window.tabs->setCurrentWidget(window.server_page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->game_initialized; }));
    EXPECT_EQ(tabs->game_scroll_area->widget(), tabs->game_content);
    EXPECT_EQ(window.game_page->layout(), nullptr);

    window.tabs->setCurrentWidget(window.game_page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->game_scroll_area->isVisible(); }));
}

TEST_F(ScrollingTab, WheelScrollsWholeUnitsOfATenthOfTheView) {
    open_game_tab();
    make_view_high();
    QScrollBar* bar = tabs->game_scrollbar;
    // Room for the turns below: the largest, three units down from 1000, ends at 1135, clear of
    // both ends.
    ASSERT_GT(bar->maximum(), 2000);

    struct Case {
        int delta;
        int expected;
    };
    // Only whole notches of 120 count: -180 is one and a half and moves one unit, to 1045, while
    // 60 moves nothing. 240 is two units, to 910.
    for (const Case& c : {Case{120, 1000 - UNIT}, Case{-120, 1000 + UNIT}, Case{240, 1000 - 2 * UNIT},
                          Case{-180, 1000 + UNIT}, Case{60, 1000}, Case{-60, 1000}, Case{-360, 1000 + 3 * UNIT}}) {
        bar->setValue(1000);
        turn_wheel(tabs->game_content, c.delta);
        EXPECT_EQ(bar->value(), c.expected) << "delta " << c.delta;
    }
}

// The settings tabs must be known by their pages and not by a fixed index: the insertion moves the
// game page from 1 to 2.
TEST_F(ScrollingTab, APageInsertedBeforeTheSettingsTabsChangesNothing) {
    auto* extra = new QWidget;
    window.tabs->insertTab(1, extra, QStringLiteral("extra"));
    ASSERT_EQ(window.tabs->indexOf(window.game_page), 2);

    open_game_tab();
    EXPECT_TRUE(tabs->game_button_bar->isVisible());
    EXPECT_GE(tabs->game_button_bar->y(), tabs->game_scroll_area->geometry().bottom());
    make_view_high();
    QScrollBar* bar = tabs->game_scrollbar;
    bar->setValue(1000);
    turn_wheel(tabs->game_content, 120);
    EXPECT_EQ(bar->value(), 1000 - UNIT);

    // The inserted page now sits where the game tab used to: it scrolls nothing.
    window.tabs->setCurrentWidget(extra);
    turn_wheel(extra, 120);
    EXPECT_EQ(bar->value(), 1000 - UNIT);
}

TEST_F(ScrollingTab, WheelStopsAtBothEnds) {
    open_game_tab();
    QScrollBar* bar = tabs->game_scrollbar;
    bar->setValue(bar->maximum());
    turn_wheel(tabs->game_content, -120);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    turn_wheel(tabs->game_content, 360);
    EXPECT_EQ(bar->value(), 0);
}

// The slider starts at 40 of 100, so a turn that it took would show in its value. The bar need
// only move, as the view's height is not fixed here.
TEST_F(ScrollingTab, WheelOverASliderScrollsTheTabAndLeavesTheSlider) {
    open_game_tab();
    QScrollBar* bar = tabs->game_scrollbar;
    bar->setValue(0);
    turn_wheel(slider, -120);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ScrollingTab, WheelOnTheServerTabScrollsNothingAndTurnsNoComboBox) {
    QComboBox* chooser = window.server_tab->map_combobox;
    ASSERT_GT(chooser->count(), 2);
    chooser->setCurrentIndex(1);
    auto* other = new QComboBox(window.server_page);
    other->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    other->setCurrentIndex(1);
    open_game_tab();
    tabs->game_scrollbar->setValue(500);
    window.tabs->setCurrentWidget(window.server_page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->isVisible(); }));

    for (QComboBox* combo : {chooser, other}) {
        turn_wheel(combo, -120);
        turn_wheel(combo, 120);
        EXPECT_EQ(combo->currentIndex(), 1);
    }
    // QTabBar by itself changes the current tab on a wheel turn; here the server page must stay.
    turn_wheel(window.tabs->tabBar(), -120);
    EXPECT_EQ(window.tabs->currentWidget(), window.server_page);
    EXPECT_EQ(tabs->game_scrollbar->value(), 500);
    EXPECT_EQ(tabs->usersettings_scrollbar->value(), 0);
}

TEST_F(ScrollingTab, LogPanelStillScrollsUnderThePointer) {
    for (int i = 0; i < 200; ++i) dir.context.log(QStringLiteral("line %1").arg(i));
    open_game_tab();
    make_view_high();
    QScrollBar* log_bar = window.log_panel->verticalScrollBar();
    // The panel has to stand at its end, so that the turn upwards can only lower its value.
    ASSERT_EQ(log_bar->value(), log_bar->maximum());
    tabs->game_scrollbar->setValue(1000);

    turn_wheel(window.log_panel->viewport(), 120);
    EXPECT_LT(log_bar->value(), log_bar->maximum());
    // One turn scrolls the selected tab by one unit, once.
    EXPECT_EQ(tabs->game_scrollbar->value(), 1000 - UNIT);
}

}  // namespace
