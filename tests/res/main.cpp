// Font measurement needs a QGuiApplication; the offscreen platform keeps it headless.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "res/resources.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    InitOrvaneResources();
    return RUN_ALL_TESTS();
}
