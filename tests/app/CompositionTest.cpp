#include <gtest/gtest.h>

#include <QApplication>

#include "QtTestSupport.h"
#include "TempTree.h"
#include "app/TessikNativeApp.h"
#include "app/views/MainWindow.h"

namespace dravik {
namespace {

MainWindow* visibleMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == MainWindow::kIdentifier && widget->isVisible())
            return qobject_cast<MainWindow*>(widget);
    return nullptr;
}

// The application as composed from live services, in this test's own home.
TEST(Composition, APlainStartShowsTheWindowAndABackgroundStartNone) {
    test::TempTree support;
    test::DesignScope design;
    {
        TessikNativeApp app(support.root(), {"dravik", "--agent-launch"}, "");
        app.launch();
        QApplication::processEvents();
        EXPECT_TRUE(app.delegate().launchedAtLogin());
        EXPECT_TRUE(app.delegate().hasModel());  // the menu's wiring connected it without a window
        EXPECT_EQ(visibleMainWindow(), nullptr);

        app.showWindow();  // asked for by a later start
        ASSERT_NE(visibleMainWindow(), nullptr);
        QApplication::processEvents();
        EXPECT_FALSE(app.delegate().launchedAtLogin());
        app.shutdown();
        // A later start read while the last tasks end (the loop still turns).
        app.showWindow();
        EXPECT_EQ(visibleMainWindow(), nullptr);
    }
    EXPECT_EQ(visibleMainWindow(), nullptr);

    TessikNativeApp app(support.root(), {"dravik"}, "");
    app.launch();
    MainWindow* window = visibleMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::grabPng(window, DRAVIK_SCREENSHOT_DIR "/composed-main-window.png"));
    app.shutdown();
}

}  // namespace
}  // namespace dravik
