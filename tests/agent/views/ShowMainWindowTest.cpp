// Bringing the main window forward through Qt, offscreen: an existing main
// window comes back without a new one; a closed one is opened again through
// the opener its root view handed the bridge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "QtTestSupport.h"
#include "TempTree.h"
#include "agent/AgentBridge.h"
#include "agent/views/AgentWindowOpenerCapture.h"
#include "agent/views/QtMainWindowPresenter.h"

namespace dravik {
namespace {

class ShowMainWindow : public ::testing::Test {
protected:
    ShowMainWindow() {
        bridge = AgentBridge::create({
            .mailbox = AgentMailbox(tree.path("Agent"), *clock),
            .mainExecutor = executor,
            .clock = clock,
            .watchRequests = {},
            .processID = 1,
            .bundlePath = "/opt/dravik/bin/dravik",
            .version = std::nullopt,
            .homeFolder = tree.root(),
        });
        bridge->setMainWindowPresenter(std::make_shared<QtMainWindowPresenter>());
    }
    ~ShowMainWindow() override { delete window; }

    // What the application's window controller does for "main": build the
    // window, its root carrying the capture, and show it.
    void openMain(std::string_view id) {
        ASSERT_EQ(id, "main");
        ++opens;
        window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* root = new QWidget(window);
        root->installEventFilter(
            new AgentWindowOpenerCapture(bridge, [this](std::string_view id) { openMain(id); }, root));
        window->setCentralWidget(root);
        window->resize(400, 300);
        window->show();
    }

    test::TempTree tree;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<AgentBridge> bridge;
    QPointer<QMainWindow> window;
    int opens = 0;
};

TEST_F(ShowMainWindow, AClosedMainWindowIsOpenedAgainThroughTheCapturedOpener) {
    EXPECT_FALSE(bridge->openWindow);
    openMain("main");
    ASSERT_TRUE(bridge->openWindow) << "showing the root did not hand over the opener";

    QPointer<QMainWindow> first = window;
    first->close();
    ASSERT_TRUE(test::waitUntil([&] { return first.isNull(); }));

    // The tray's menu is a top-level window too, but never the main one.
    QMenu tray;
    tray.addAction("Open Dravik");
    tray.show();
    bridge->showMainWindow();
    EXPECT_EQ(opens, 2);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShowMainWindow, AnOpenOrMinimisedMainWindowComesForwardWithoutANewOne) {
    openMain("main");
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "behind others");
        if (minimised) window->showMinimized();
        bridge->showMainWindow();
        QApplication::processEvents();
        EXPECT_EQ(opens, 1);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
    }
}

}  // namespace
}  // namespace dravik
