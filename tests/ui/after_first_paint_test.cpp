/*
 * Checks that the callback waits for the first paint and that later repaints, forced here, do not
 * run it again.
 */
#include "ui/after_first_paint.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(AfterFirstPaint, RunsOnceAfterTheWindowWasFirstPainted) {
    QWidget window;
    int runs = 0;
    after_first_paint(&window, [&] { ++runs; });
    QTest::qWait(50);
    EXPECT_EQ(runs, 0) << "not before the window is shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    window.update();
    window.repaint();
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}
