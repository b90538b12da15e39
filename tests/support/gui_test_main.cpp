#include <QApplication>

#include <gtest/gtest.h>

#include "core/app/regular_expressions.h"

int main(int argc, char** argv) {
    // As the tool starts: the test programs end their threads as it does.
    interpret_regular_expressions();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
