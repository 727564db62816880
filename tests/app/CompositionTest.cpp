#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <future>
#include <memory>

#include "QtTestSupport.h"
#include "TempTree.h"
#include "app/TessikNativeApp.h"
#include "app/views/MainWindow.h"
#include "platform/BackgroundTask.h"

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

// The drive-health monitor's reads and other owners' tasks are not the
// model's: shutdown waits for every task of the process, so none still runs
// while the process ends and its services are destroyed. This one hands its
// result to the main thread and waits for it, as task bodies do.
TEST(Composition, ShutdownWaitsForTheTasksOfEveryOwner) {
    test::TempTree support;
    test::DesignScope design;
    TessikNativeApp app(support.root(), {"dravik", "--agent-launch"}, "");
    app.launch();
    ASSERT_TRUE(test::waitUntil([] { return TaskGroup::runningInProcess() == 0; }, 60'000));
    TaskGroup other;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    other.launch([ended](std::stop_token) {
        auto handed = std::make_shared<std::promise<void>>();
        QMetaObject::invokeMethod(qApp, [handed] { handed->set_value(); }, Qt::QueuedConnection);
        handed->get_future().wait();
        *ended = true;
    });
    app.shutdown();
    EXPECT_TRUE(*ended) << "shutdown returned while a task still ran";
    EXPECT_EQ(TaskGroup::runningInProcess(), 0u);
    test::waitUntil([&] { return ended->load(); }, 60'000);
}

}  // namespace
}  // namespace dravik
