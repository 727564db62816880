/*
 * Tests the main window's default size and the controller that keeps at most one window. The
 * controller builds the window on show(), reuses it while it is open, and reports its appearance,
 * its closing and a requested section through the callbacks it was given.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>

#include "QtTestSupport.h"
#include "app/views/MainWindowController.h"

namespace dravik {
namespace {

// The wanted size is 1440 by 820. A screen of 1280 by 800 cuts both sides, while 800 by 600 is
// raised to the minimum of 980 by 650, even though that exceeds the screen.
TEST(MainWindow, DefaultSizeIsClampedToTheScreenButNeverBelowTheMinimum) {
    EXPECT_EQ(MainWindow::defaultSize({2560, 1440}), QSize(1440, 820));
    EXPECT_EQ(MainWindow::defaultSize({1280, 800}), QSize(1280, 800));
    EXPECT_EQ(MainWindow::defaultSize({800, 600}), QSize(980, 650));
}

TEST(MainWindow, TheControllerFindsOrBuildsOneWindowAndHearsItClose) {
    test::DesignScope design;
    int appeared = 0, closed = 0;
    std::vector<AppSection> sections;
    MainWindowController controller({
        .appeared = [&] { ++appeared; },
        .closed = [&] { ++closed; },
        .selectSection = [&](AppSection s) { sections.push_back(s); },
    });
    // Constructing the controller builds no window; the first show() does.
    EXPECT_EQ(controller.window(), nullptr);

    controller.show();
    MainWindow* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Dravik");
    EXPECT_EQ(window->minimumSize(), QSize(980, 650));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(appeared, 1);
    ASSERT_TRUE(test::grabPng(window, DRAVIK_SCREENSHOT_DIR "/main-window.png"));

    controller.show(AppSection::clean);  // already open: the same window, brought forward
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(sections, std::vector<AppSection>{AppSection::clean});

    window->close();  // deleted on close
    // Deletion may need a turn of the event loop, so the test waits for it. The old pointer must
    // not be used after this.
    ASSERT_TRUE(test::waitUntil([&] { return controller.window() == nullptr; }));
    EXPECT_EQ(closed, 1);

    controller.show();  // built anew, and wired again
    EXPECT_NE(controller.window(), nullptr);
    // The count shows that a new window appeared. Comparing addresses would not, as a new window
    // may reuse the old one's memory.
    EXPECT_EQ(appeared, 2);
}

}  // namespace
}  // namespace dravik
