/*
 * Clicks on collapsible sections and checks what they show, how they are coloured, where their
 * rows lie and how far the area around them scrolls. The fixture stacks three collapsed sections
 * in one shown scroll area; the last test uses a plain column instead, to expand a section before
 * anything is shown. Geometry is read only after the layout has been activated or the scroll range
 * has changed.
 */
#include "ui/settings/settings_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "ui/settings/settings_scroll_area.h"

namespace {

// A section's children, by their object names.
QLabel* indicator(const SettingsSection* section) {
    // findChild gives null when no child of this type has the name, so the names here must match
    // those the section sets.
    return section->findChild<QLabel*>(QStringLiteral("indicator_label"));
}
QLabel* title(const SettingsSection* section) {
    return section->findChild<QLabel*>(QStringLiteral("title_label"));
}
QWidget* header(const SettingsSection* section) {
    return section->findChild<QWidget*>(QStringLiteral("header_frame"));
}
QWidget* content(const SettingsSection* section) {
    return section->findChild<QWidget*>(QStringLiteral("content_frame"));
}

// Three sections in a shown scroll area far lower than their rows, each with a
// tall row.
class Sections : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"第一节", "第二节", "第三节"}) {
            auto* section = new SettingsSection(QString::fromUtf8(name));
            auto* row = new QWidget;
            // One such row is more than twice the area's height of 400, so expanding a single
            // section is enough to lengthen the scroll range.
            row->setFixedSize(400, 900);
            section->add_row(row);
            area.add_section(section);
            sections.push_back(section);
        }
        area.resize(600, 400);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    SettingsScrollArea area;
    std::vector<SettingsSection*> sections;
};

TEST_F(Sections, StartCollapsedWithGreyHeadersAndBoldTitles) {
    for (SettingsSection* section : sections) {
        EXPECT_EQ(indicator(section)->text(), QStringLiteral("▶"));
        EXPECT_FALSE(content(section)->isVisible());
        EXPECT_FALSE(section->is_expanded());
        // Greys of the style's palette: the header darker than the window, the rows lighter.
        const QPalette& style = section->palette();
        // darker(115) divides the colour's brightness by 1.15: a grey of 230 becomes 200.
        EXPECT_EQ(header(section)->palette().color(QPalette::Window), style.color(QPalette::Window).darker(115));
        EXPECT_EQ(content(section)->palette().color(QPalette::Window), style.color(QPalette::AlternateBase));
        // Compares two colours of the palette itself: under a style whose alternate base is no
        // lighter than its window colour, this fails whatever the section does.
        EXPECT_GT(style.color(QPalette::AlternateBase).lightness(), style.color(QPalette::Window).lightness());
        EXPECT_TRUE(title(section)->font().bold());
        EXPECT_EQ(title(section)->font().pointSize(), 10);
        EXPECT_FALSE(indicator(section)->font().bold());
        EXPECT_EQ(title(section)->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(indicator(section)->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(title(sections[1])->text(), QStringLiteral("第二节"));
    EXPECT_EQ(sections[1]->title(), QStringLiteral("第二节"));
}

TEST_F(Sections, ClickOnTitleOrArrowShowsRowsBetweenTheirHeaderAndTheNext) {
    SettingsSection* middle = sections[1];
    QSignalSpy changes(middle, &SettingsSection::expanded_changed);
    QTest::mouseClick(title(middle), Qt::LeftButton);
    EXPECT_EQ(indicator(middle)->text(), QStringLiteral("▼"));
    ASSERT_TRUE(content(middle)->isVisible());
    // Expanding leaves the new layout to a later event; activating it here makes the positions
    // below final.
    area.widget()->layout()->activate();
    QWidget* column = area.widget();
    // Each section has its own origin, so rows and headers are mapped to the column before they
    // are compared.
    const QRect rows = QRect(content(middle)->mapTo(column, QPoint()), content(middle)->size());
    const QRect own_header = QRect(header(middle)->mapTo(column, QPoint()), header(middle)->size());
    EXPECT_GE(rows.y(), own_header.bottom());
    EXPECT_LE(rows.bottom(), header(sections[2])->mapTo(column, QPoint()).y());
    EXPECT_EQ(rows.x(), 10);
    // The header strips span the column; the rows sit 10 px in from both sides.
    EXPECT_EQ(own_header.width(), column->width());
    // QRect::right() is x + width - 1. In a column 580 px wide the rows span 560 px from x = 10,
    // and their right is 569 = 580 - 11.
    EXPECT_EQ(rows.right(), column->width() - 11);

    QTest::mouseClick(indicator(middle), Qt::LeftButton);
    EXPECT_EQ(indicator(middle)->text(), QStringLiteral("▶"));
    EXPECT_FALSE(content(middle)->isVisible());
    EXPECT_FALSE(content(sections[0])->isVisible());
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toBool(), true);
    EXPECT_EQ(changes[1][0].toBool(), false);
}

TEST_F(Sections, OnlyALeftClickOnArrowOrTitleToggles) {
    SettingsSection* first = sections[0];
    QWidget* strip = header(first);
    // mouseClick hands the click to the very widget it is given, so this one reaches the strip and
    // the next one the section, not the arrow or the title.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 2, strip->height() / 2));
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 2, 2));
    QTest::mouseClick(title(first), Qt::RightButton);
    EXPECT_FALSE(first->is_expanded());
    EXPECT_EQ(indicator(first)->text(), QStringLiteral("▶"));
}

TEST_F(Sections, ExpandingTheLastSectionLetsTheAreaScrollToItsEnd) {
    QScrollBar* bar = area.verticalScrollBar();
    const int before = bar->maximum();
    QTest::mouseClick(title(sections[2]), Qt::LeftButton);
    // The range follows the new height only when the event loop runs the layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > before; }));
    bar->setValue(bar->maximum());
    QWidget* rows = content(sections[2]);
    const QPoint bottom_in_view = rows->mapTo(area.viewport(), QPoint(0, rows->height() - 1));
    EXPECT_LT(bottom_in_view.y(), area.viewport()->height());
    // Up to 9 px may stay free under the last row: in a view 400 px high its bottom pixel lies
    // between 390 and 399.
    EXPECT_GE(bottom_in_view.y(), area.viewport()->height() - 10);

    // Collapsed again, the area no longer scrolls past its last header.
    sections[2]->toggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == before; }));
}

TEST(SettingsSection, CanBeExpandedBeforeItIsShown) {
    QWidget parent;
    auto* column = new QVBoxLayout(&parent);
    auto* open_one = new SettingsSection(QStringLiteral("展开"));
    // A widget inside an unshown parent is not visible yet, so the section must keep its expanded
    // state apart from the visibility of its rows and apply it once shown.
    open_one->set_expanded(true);
    auto* closed_one = new SettingsSection(QStringLiteral("收起"));
    column->addWidget(open_one);
    column->addWidget(closed_one);
    parent.show();
    EXPECT_EQ(indicator(open_one)->text(), QStringLiteral("▼"));
    EXPECT_TRUE(content(open_one)->isVisible());
    EXPECT_FALSE(content(closed_one)->isVisible());
    open_one->toggle();
    EXPECT_FALSE(content(open_one)->isVisible());
    EXPECT_EQ(indicator(open_one)->text(), QStringLiteral("▶"));
}

}  // namespace
