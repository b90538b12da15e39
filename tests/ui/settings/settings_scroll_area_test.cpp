/*
 * Turns a mouse wheel over widgets and compares scroll bar values before and after, first with a
 * scroll area on its own, then with the settings pages inside a whole main window. The expected
 * distances rest on one rule: a wheel delta of 120 is a notch and moves the view by a tenth of its
 * visible height, with smaller deltas adding up until they make a notch. The tests therefore fix
 * the view height before they count pixels. The window tests first bring a page to the front and
 * wait for its layout, because a scroll bar cannot take a value beyond its current range. They
 * then check which page moves, and that it moves once per turn.
 */
#include "ui/settings/settings_scroll_area.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "support/temp_app_dir.h"
#include "turn_wheel.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/server/server_view.h"
#include "ui/program.h"
#include "ui/server/server_tab.h"
#include "ui/settings/continuous_slider.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_section.h"
#include "ui/named_child.h"

namespace {

// A shown area whose view is VIEW_HEIGHT high, so one unit is UNIT px, over
// content far taller, with a slider in it.
class Area : public ::testing::Test {
protected:
    static constexpr int VIEW_HEIGHT = 450;
    // 450 divides evenly by 10, giving 45, so tests that count in UNIT never meet a rounding
    // question. The 455 px test covers that one.
    static constexpr int UNIT = VIEW_HEIGHT / 10;

    void SetUp() override {
        auto* tall = new QWidget;
        tall->setFixedSize(300, 6000);
        slider = new ContinuousSlider(100, tall);
        // Any starting value away from the ends would do; the slider test later checks that this
        // 40 is still there after a turn.
        slider->set_position(40);
        slider->setGeometry(10, 10, 150, 20);
        area.add_section(tall);
        area.resize(400, VIEW_HEIGHT);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        // The pixel counts in the tests hold only for this height. A fatal failure in SetUp keeps
        // the test body from running, so a wrong height shows up here and not as a puzzling scroll
        // value.
        ASSERT_EQ(area.viewport()->height(), VIEW_HEIGHT);
        content = tall;
    }

    QScrollBar* bar() { return area.verticalScrollBar(); }

    SettingsScrollArea area;
    QWidget* content = nullptr;
    ContinuousSlider* slider = nullptr;
};

TEST_F(Area, ContentKeepsTheSizeItAsksForAndTheBarIsAlwaysShown) {
    EXPECT_EQ(content->size(), QSize(300, 6000));
    // With one section added, the inner widget is exactly as large as that section, so no margin
    // is added around it. The bar's maximum of 6000 - 450 = 5550 depends on this.
    EXPECT_EQ(area.widget()->size(), QSize(300, 6000));
    EXPECT_EQ(bar()->maximum(), 6000 - VIEW_HEIGHT);
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
}

TEST(SettingsScrollArea, WheelScrollsWholeUnitsOfATenthOfTheViewAndAddsUpSmallSteps) {
    constexpr int UNIT = 45;
    struct Case {
        const char* name;
        std::vector<int> deltas;
        // Expected change of the bar's value in px. A negative delta turns toward the user and
        // raises the value.
        int moved;
    };
    const std::vector<int> eighths(8, -15);
    // 20 * -15 = -300, which is two and a half notches: two units are scrolled and the half left
    // over moves nothing.
    const std::vector<int> twenty_eighths(20, -15);
    const Case cases[] = {
        {"a notch away", {120}, -UNIT},
        {"a notch toward", {-120}, UNIT},
        {"two notches away", {240}, -2 * UNIT},
        {"a notch and a half", {-180}, UNIT},
        {"half a notch away", {60}, 0},
        {"half a notch toward", {-60}, 0},
        {"three notches", {-360}, 3 * UNIT},
        {"two halves", {-60, -60}, UNIT},
        {"a notch and a half, then a half", {-180, -60}, 2 * UNIT},
        {"eight eighths of a fine wheel", eighths, UNIT},
        {"twenty eighths of a fine wheel", twenty_eighths, 2 * UNIT},
        {"a half, then a notch the other way", {-60, 120}, -UNIT},
        {"a half one way, a half the other", {-60, 60}, 0},
    };
    for (const Case& c : cases) {
        // A new area for each case, since a half notch left over from one case would otherwise
        // count toward the next.
        SettingsScrollArea area;
        auto* tall = new QWidget;
        tall->setFixedSize(300, 6000);
        area.add_section(tall);
        area.resize(400, 450);
        area.show();
        ASSERT_EQ(area.viewport()->height(), 450);
        // Starting at 1000 leaves room both ways, as the largest move in the table is 135 px.
        // Nearer an end the bar would clamp the value and hide a wrong distance.
        area.verticalScrollBar()->setValue(1000);
        // The deltas arrive as separate events, so the area has to remember what is left over.
        // Turning back drops that remainder: -60 then 120 moves a full unit up, whereas a plain
        // sum of 60 would move nothing.
        for (int delta : c.deltas) turn_wheel(tall, delta);
        EXPECT_EQ(area.verticalScrollBar()->value(), 1000 + c.moved) << c.name;
    }
}

TEST(SettingsScrollArea, AUnitIsATenthOfTheViewRoundedOverTheWholeTurn) {
    SettingsScrollArea area;
    auto* tall = new QWidget;
    tall->setFixedSize(300, 6000);
    area.add_section(tall);
    area.resize(400, 455);
    area.show();
    area.verticalScrollBar()->setValue(1000);
    turn_wheel(tall, -360);
    // A tenth of 455 is 45.5. Rounding after multiplying gives 1365 / 10 = 136, while rounding
    // each notch first would give 3 * 45 = 135.
    EXPECT_EQ(area.verticalScrollBar()->value(), 1000 + 3 * 455 / 10);
    // The same turn backwards must land exactly on the start, so rounding may not favour one
    // direction.
    turn_wheel(tall, 360);
    EXPECT_EQ(area.verticalScrollBar()->value(), 1000);
}

TEST_F(Area, WheelStopsAtBothEnds) {
    bar()->setValue(bar()->maximum());
    turn_wheel(content, -120);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    bar()->setValue(0);
    turn_wheel(content, 360);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(Area, WheelOverASliderScrollsTheAreaAndLeavesTheSlider) {
    // At the top of the content the slider, placed at y = 10, lies inside the visible part.
    bar()->setValue(0);
    turn_wheel(slider, -120);
    EXPECT_DOUBLE_EQ(slider->position(), 40);
    EXPECT_EQ(bar()->value(), UNIT);
}

TEST_F(Area, WheelOverItsOwnBarScrollsByUnitsToo) {
    bar()->setValue(1000);
    turn_wheel(bar(), -120);
    EXPECT_EQ(bar()->value(), 1000 + UNIT);
    // From 1045, two notches away take off 90 px and give 955, so the bar and the viewport use the
    // same unit.
    turn_wheel(area.viewport(), 240);
    EXPECT_EQ(bar()->value(), 1000 - UNIT);
}

// ---- in the main window -------------------------------------------------------

SettingsScrollArea* area_of(SettingsPage* page) { return page->findChild<SettingsScrollArea*>(); }

// A shown main window whose settings pages have their rows, every section of
// the game page open, so that the game page scrolls far.
class WindowWheel : public ::testing::Test {
protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The rows are not relied on to exist as soon as the window is shown, so the event loop
        // runs until they do. The next step opens only the sections it finds at that moment, so it
        // has to come after this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.view()->usersettings_page->rows().empty(); }));
        for (auto* section : window.view()->game_page->findChildren<SettingsSection*>()) section->set_expanded(true);
        game_bar = area_of(window.view()->game_page)->verticalScrollBar();
        user_bar = area_of(window.view()->usersettings_page)->verticalScrollBar();
    }

    void open_game_tab() {
        window.view()->tabs->setCurrentWidget(window.view()->game_page);
        // The page's range may grow only once its layout has run. Tests set the bar to 1000 and
        // scroll on to 1270, and a smaller maximum would clamp those values.
        ASSERT_TRUE(QTest::qWaitFor([&] { return game_bar->maximum() > 2000; }));
    }

    // Makes the game page's visible height VIEW_HEIGHT, so one unit is UNIT px.
    // At the window's smallest height the view is about 400 px high (a pixel
    // more or less with another system's style and fonts), so a height well
    // above that can be had everywhere.
    static constexpr int VIEW_HEIGHT = 450;
    static constexpr int UNIT = VIEW_HEIGHT / 10;
    void make_view_high() {
        QWidget* view = area_of(window.view()->game_page)->viewport();
        // Grows or shrinks the window by what the view lacks: a view of 400 px makes the window 50
        // px higher. This needs the page already shown and the parts around the view to keep their
        // height, which the wait below confirms.
        window.resize(window.width(), window.height() + VIEW_HEIGHT - view->height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == VIEW_HEIGHT; }))
            << "view " << view->height() << " px high, window at least " << window.minimumHeight() << " px";
    }

    // Declaration order matters: program is built from dir's context and boxes, and window refers
    // into program. Destruction runs in reverse, so dir outlives both.
    TempAppDir dir;
    Program program{dir.context, dir.boxes};
    MainWindow& window = program.window();
    QScrollBar* game_bar = nullptr;
    QScrollBar* user_bar = nullptr;
};

TEST_F(WindowWheel, EachPageHoldsItsScrollAreaAboveItsButtons) {
    for (SettingsPage* page : {window.view()->game_page, window.view()->usersettings_page}) {
        const QString name =
            page == window.view()->game_page ? QStringLiteral("game") : QStringLiteral("usersettings");
        window.view()->tabs->setCurrentWidget(page);
        // Shown at once, with no layout pass to wait for.
        auto* area = page->findChild<SettingsScrollArea*>(name + QStringLiteral("_scroll_area"));
        auto* button_bar = page->findChild<QWidget*>(name + QStringLiteral("_button_bar"));
        ASSERT_NE(area, nullptr);
        ASSERT_NE(button_bar, nullptr);
        EXPECT_TRUE(area->isVisible());
        EXPECT_TRUE(button_bar->isVisible());
        EXPECT_EQ(area->widget(), page->findChild<QWidget*>(name + QStringLiteral("_content")));
        EXPECT_EQ(area->verticalScrollBar(),
                  page->findChild<QScrollBar*>(name + QStringLiteral("_scrollbar")));
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
        // The button bar lies below the scroll area, the scroll bar at its right.
        EXPECT_GE(button_bar->y(), area->geometry().bottom());
        // The bar and the viewport have different parents, so their positions are compared in
        // window coordinates.
        EXPECT_GT(area->verticalScrollBar()->mapTo(&window, QPoint()).x(),
                  area->viewport()->mapTo(&window, QPoint()).x());
        window.view()->tabs->setCurrentWidget(window.view()->server_page);
        EXPECT_FALSE(area->isVisible());
    }
}

TEST_F(WindowWheel, WheelOverARowsEditScrollsTheShownPageOnly) {
    open_game_tab();
    make_view_high();
    auto* edit = window.view()->game_page->findChild<SettingRow*>(QStringLiteral("KillXPMultiplier"))
                     ->findChild<QLineEdit*>(QStringLiteral("entry"));
    game_bar->setValue(1000);
    user_bar->setValue(0);
    turn_wheel(edit, -120);
    EXPECT_EQ(game_bar->value(), 1000 + UNIT);
    EXPECT_EQ(user_bar->value(), 0);
    // The edit must neither take the turn as a change of value nor keep it from the page.
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
}

TEST_F(WindowWheel, WheelAroundTheShownPageScrollsIt) {
    open_game_tab();
    make_view_high();
    QWidget* save_button = window.view()->game_page->findChild<QPushButton*>(QStringLiteral("save_button"));
    int expected = 1000;
    game_bar->setValue(expected);
    // The casts give the list a single element type, which the loop needs to deduce it. The
    // expected value grows by one unit per target, from 1045 to 1270, so a target that scrolls
    // twice or not at all fails under its own name.
    for (QWidget* target :
         {static_cast<QWidget*>(window.view()->tabs->tabBar()), save_button,
          window.view()->game_page->findChild<QWidget*>(QStringLiteral("game_button_bar")),
          static_cast<QWidget*>(window.credit_link), window.credit_row, static_cast<QWidget*>(&window)}) {
        turn_wheel(target, -120);
        expected += UNIT;
        EXPECT_EQ(game_bar->value(), expected) << target->objectName().toStdString();
    }
    // A QTabBar can switch tabs on a wheel turn by itself, and the tab bar was one of the targets.
    EXPECT_EQ(window.view()->tabs->currentWidget(), window.view()->game_page);
}

TEST_F(WindowWheel, APageInsertedBeforeTheSettingsPagesChangesNothing) {
    auto* extra = new QWidget;
    // The tab widget takes ownership of the page. The game page moves from index 1 to 2, so
    // finding the page to scroll by a fixed index would fail here.
    window.view()->tabs->insertTab(1, extra, QStringLiteral("extra"));
    ASSERT_EQ(window.view()->tabs->indexOf(window.view()->game_page), 2);

    open_game_tab();
    make_view_high();
    game_bar->setValue(1000);
    turn_wheel(area_of(window.view()->game_page)->widget(), 120);
    EXPECT_EQ(game_bar->value(), 1000 - UNIT);

    // The inserted page now sits where the game page used to: it scrolls nothing.
    window.view()->tabs->setCurrentWidget(extra);
    turn_wheel(extra, 120);
    EXPECT_EQ(game_bar->value(), 1000 - UNIT);
}

TEST_F(WindowWheel, WheelOnTheServerTabScrollsNoSettingsPageAndTurnsNothing) {
    QComboBox* chooser = named<QComboBox>(window.view()->server_tab, "map_combobox");
    ASSERT_GT(chooser->count(), 2);
    // With more than two entries, index 1 has a neighbour on both sides, so a turn either way
    // could change the choice.
    chooser->setCurrentIndex(1);
    open_game_tab();
    // Set while the game page is in front and has its range, so that a later change away from 500
    // can be noticed.
    game_bar->setValue(500);
    window.view()->tabs->setCurrentWidget(window.view()->server_page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->isVisible(); }));

    // Every chooser of the window keeps its choice.
    const auto combos = window.findChildren<QComboBox*>();
    // Recorded before the first turn and in the order of combos, so the same index refers to the
    // same chooser in both lists.
    std::vector<int> chosen;
    for (QComboBox* combo : combos) chosen.push_back(combo->currentIndex());
    for (QComboBox* combo : combos) {
        turn_wheel(combo, -120);
        turn_wheel(combo, 120);
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) EXPECT_EQ(combos[i]->currentIndex(), chosen[i]);
    EXPECT_EQ(chooser->currentIndex(), 1);
    for (QWidget* target : window.view()->server_page->findChildren<QWidget*>()) turn_wheel(target, -120);
    turn_wheel(window.view()->server_page, -120);
    turn_wheel(window.view()->tabs->tabBar(), -120);
    turn_wheel(&window, -120);
    EXPECT_EQ(window.view()->tabs->currentWidget(), window.view()->server_page);
    EXPECT_EQ(game_bar->value(), 500);
    EXPECT_EQ(user_bar->value(), 0);
}

TEST_F(WindowWheel, LogPanelStillScrollsUnderThePointer) {
    // Enough lines to overfill the panel, so its bar has a range to move in.
    for (int i = 0; i < 200; ++i) dir.context.log(QStringLiteral("line %1").arg(i));
    open_game_tab();
    make_view_high();
    QScrollBar* log_bar = window.view()->log_panel->verticalScrollBar();
    // The log rests at its end after new lines, which leaves it free to move up only.
    ASSERT_EQ(log_bar->value(), log_bar->maximum());
    game_bar->setValue(1000);

    turn_wheel(window.view()->log_panel->viewport(), 120);
    EXPECT_LT(log_bar->value(), log_bar->maximum());
    // One turn scrolls the shown page by one unit, once.
    EXPECT_EQ(game_bar->value(), 1000 - UNIT);

    // At the log's end a turn it cannot use still scrolls the page only once.
    log_bar->setValue(log_bar->maximum());
    // Qt passes a wheel event that a widget ignores on to its parent, so this turn could reach the
    // page by more than one way. The page goes from 955 to 1000, one unit and not two.
    turn_wheel(window.view()->log_panel->viewport(), -120);
    EXPECT_EQ(log_bar->value(), log_bar->maximum());
    EXPECT_EQ(game_bar->value(), 1000);
    // Over the log's own bar both move as well: the log goes up and the page returns to 955.
    turn_wheel(log_bar, 120);
    EXPECT_LT(log_bar->value(), log_bar->maximum());
    EXPECT_EQ(game_bar->value(), 1000 - UNIT);
}

}  // namespace
