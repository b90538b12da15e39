/*
 * Drives collapsible sections with simulated mouse clicks, mostly inside the game settings tab of
 * a real main window. The fixture adds three closed sections to the tab and shows it; the tests on
 * that fixture then read back the arrow, the visibility of the content frame, its position and the
 * scroll range. The last test builds its sections under a plain widget, with no window or scroll
 * area around them.
 */
#include "ui/settings/collapsible_frame.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "ui/main_window.h"
#include "ui/settings/settings_scroll_tabs.h"
#include "support/temp_app_dir.h"

namespace {

// Three sections on the shown game settings tab, each with a tall row.
class Sections : public ::testing::Test {
protected:
    void SetUp() override {
        tabs = window.settings_scroll;
        for (const char* title : {"第一节", "第二节", "第三节"}) {
            auto* section = new CollapsibleFrame(tabs->game_content, QString::fromUtf8(title), false,
                                                 tabs->game_scroll_area);
            // The fixed 900-pixel height makes an opened section long enough to extend the tab's
            // scroll range.
            auto* row = new QWidget;
            row->setFixedSize(400, 900);
            auto* layout = new QVBoxLayout(section->get_content_frame());
            layout->addWidget(row);
            sections.push_back(section);
        }
        window.show();
        window.tabs->setCurrentWidget(window.game_page);
        // A widget counts as visible once all its ancestors are shown, so the page must be up
        // before a test reads isVisible() on a content frame. Otherwise even an opened section
        // would read as hidden.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->game_scroll_area->isVisible(); }));
    }

    // Declared before the window, which is built from dir.context, so the directory also outlives
    // the window on teardown.
    TempAppDir dir;
    MainWindow window{dir.context};
    SettingsScrollTabs* tabs = nullptr;
    std::vector<CollapsibleFrame*> sections;
};

TEST_F(Sections, StartCollapsedWithGreyHeadersAndBoldTitles) {
    for (CollapsibleFrame* section : sections) {
        EXPECT_EQ(section->indicator_label->text(), QStringLiteral("▶"));
        EXPECT_FALSE(section->get_content_frame()->isVisible());
        EXPECT_FALSE(section->is_expanded());
        EXPECT_EQ(section->header_frame->palette().color(QPalette::Window),
                  QColor(QStringLiteral("#d0d0d0")));
        EXPECT_EQ(section->content_frame->palette().color(QPalette::Window),
                  QColor(QStringLiteral("#f5f5f5")));
        EXPECT_TRUE(section->title_label->font().bold());
        EXPECT_EQ(section->title_label->font().pointSize(), 10);
        EXPECT_FALSE(section->indicator_label->font().bold());
        EXPECT_EQ(section->title_label->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(section->indicator_label->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(sections[1]->title_label->text(), QStringLiteral("第二节"));
}

TEST_F(Sections, ClickOnTitleOrArrowShowsRowsBetweenTheirHeaderAndTheNext) {
    CollapsibleFrame* middle = sections[1];
    QTest::mouseClick(middle->title_label, Qt::LeftButton);
    EXPECT_EQ(middle->indicator_label->text(), QStringLiteral("▼"));
    ASSERT_TRUE(middle->content_frame->isVisible());
    // Showing the frame only posts a layout request. Activating the layout places the widgets now,
    // so the positions read below are current.
    tabs->game_content->layout()->activate();
    EXPECT_GE(middle->content_frame->y(), middle->header_frame->geometry().bottom());
    EXPECT_LE(middle->content_frame->geometry().bottom(), sections[2]->header_frame->y());
    EXPECT_EQ(middle->content_frame->x(), 10);

    QTest::mouseClick(middle->indicator_label, Qt::LeftButton);
    EXPECT_EQ(middle->indicator_label->text(), QStringLiteral("▶"));
    EXPECT_FALSE(middle->content_frame->isVisible());
    EXPECT_FALSE(sections[0]->content_frame->isVisible());
}

TEST_F(Sections, OnlyALeftClickOnArrowOrTitleToggles) {
    CollapsibleFrame* first = sections[0];
    QWidget* strip = first->header_frame;
    // This point lies two pixels inside the right edge, on the bare strip past the arrow and
    // title.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 2, strip->height() / 2));
    QTest::mouseClick(first->title_label, Qt::RightButton);
    EXPECT_FALSE(first->is_expanded());
    EXPECT_EQ(first->indicator_label->text(), QStringLiteral("▶"));
}

TEST_F(Sections, ExpandingTheLastSectionLetsTheTabScrollToItsEnd) {
    QScrollBar* bar = tabs->game_scrollbar;
    const int before = bar->maximum();
    QTest::mouseClick(sections[2]->title_label, Qt::LeftButton);
    // The range grows when the layout catches up with the click, so the test waits for it before
    // scrolling to the new maximum.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > before; }));
    bar->setValue(bar->maximum());
    QWidget* row_frame = sections[2]->content_frame;
    // Maps the frame's last pixel row into viewport coordinates. Visible rows run from 0 to height
    // - 1, hence the strict comparison.
    const QPoint bottom_in_view =
        row_frame->mapTo(tabs->game_scroll_area->viewport(), QPoint(0, row_frame->height() - 1));
    EXPECT_LT(bottom_in_view.y(), tabs->game_scroll_area->viewport()->height());
}

TEST(CollapsibleFrame, CanStartExpandedAndWorksWithoutAScrollArea) {
    QWidget parent;
    auto* open_one = new CollapsibleFrame(&parent, QStringLiteral("展开"), true);
    auto* closed_one = new CollapsibleFrame(&parent, QStringLiteral("收起"));
    // Without this the children would read as hidden whatever their own state.
    parent.show();
    EXPECT_EQ(open_one->indicator_label->text(), QStringLiteral("▼"));
    EXPECT_TRUE(open_one->content_frame->isVisible());
    EXPECT_FALSE(closed_one->content_frame->isVisible());
    open_one->toggle();
    EXPECT_FALSE(open_one->content_frame->isVisible());
    EXPECT_EQ(open_one->indicator_label->text(), QStringLiteral("▶"));
}

}  // namespace
