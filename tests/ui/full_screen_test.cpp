// View > Full Screen (F11) and --full-screen on a screen of 1920 x 1080: the window covers the
// whole screen and the picture fills it, also where no window manager does it (the test runs
// on a bare X server); F11 again gives the window back its size.
#include <gtest/gtest.h>

#include <QAction>
#include <QScreen>
#include <QTest>

#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_picture.h"
#include "ui/dashboard_window.h"

namespace {

constexpr int kWaitMs = 10000;

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The window on the whole screen, the picture across its width and drawn as large as the
// room left by the menus, the alarm strip and the status bar allows.
void ExpectFullScreen(DashboardWindow& window) {
    const QRect screen = window.screen()->geometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == screen; }, kWaitMs))
        << Text(window.geometry()) << " on a screen of " << Text(screen);
    EXPECT_TRUE(window.action("fullScreen")->isChecked());
    const DashboardPicture& picture = *window.picture();
    EXPECT_EQ(picture.width(), screen.width());
    const QRect drawn = picture.pictureRect();
    EXPECT_GE(drawn.height(), picture.height() - 1)
        << Text(drawn) << " in " << Text(picture.rect());
    EXPECT_GT(picture.zoom(), 1.5);
}

TEST(FullScreen, F11FillsTheScreenWithThePictureAndGivesTheSizeBack) {
    TestDashboard dash;
    DashboardWindow& window = dash.window;
    window.Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No window manager gives a window the keyboard: it asks for it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QSize normal = window.size();
    QTest::keyClick(&window, Qt::Key_F11);
    ExpectFullScreen(window);
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == normal; }, kWaitMs))
        << window.width() << "x" << window.height();
    EXPECT_FALSE(window.action("fullScreen")->isChecked());
    EXPECT_EQ(window.picture()->zoom(), 1);
    window.DoExit();
}

TEST(FullScreen, TheStartOptionOpensTheWindowOnTheWholeScreen) {
    TestDashboard dash;
    DashboardWindow& window = dash.window;
    window.SetFullScreenAtStart(true);
    window.Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ExpectFullScreen(window);
    window.DoExit();
}

}  // namespace
