// Every way out of the application while the whole-disk map scan is in
// the middle of writing its checkpoint: the quit stops the scan and joins
// it before shutdown() returns, and the process then ends through exit()
// (its statics destroyed, as at the end of main) with no sanitizer report.
// Each way runs in a child of its own, made by a death test that runs this
// program again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Environment.h"
#include "QtTestSupport.h"
#include "TempTree.h"
#include "ThreadState.h"
#include "app/TessikNativeApp.h"
#include "app/views/MainWindow.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/QuitSignals.h"

namespace dravik {
namespace {

using Op = fault::Operation;

// Holds the first write of a map checkpoint on the thread that makes it
// until released; tells whether that thread still runs.
class CheckpointWriteHold final : public fault::Injector {
public:
    CheckpointWriteHold() { fault::install(this); }
    ~CheckpointWriteHold() override {
        release();
        fault::install(nullptr);
    }

    int before(Op operation, const std::string& path) override {
        if (operation != Op::write || path.find(DiskMapCheckpointStore::kFilePrefix) == std::string::npos) return 0;
        std::unique_lock lock(m_mutex);
        if (m_writer) return 0;
        m_writer = test::currentThreadID();
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        return 0;
    }

    // Turns the event loop (which starts the map) until a write is held.
    bool waitUntilHeld() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_writer != 0; })) return true;
        }
        return false;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool writerRuns() const {
        std::lock_guard lock(m_mutex);
        return m_writer && pathExistsNoFollow("/proc/self/task/" + std::to_string(m_writer));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    pid_t m_writer = 0;
    bool m_released = false;
};

enum class Way { window, menuBar, signal, sessionEnd };

const char* nameOf(Way way) {
    switch (way) {
    case Way::window: return "closing the window";
    case Way::menuBar: return "Quit in the menu-bar menu";
    case Way::signal: return "SIGTERM";
    case Way::sessionEnd: return "the end of the session";
    }
    return "";
}

void leave(TessikNativeApp& app, Way way) {
    switch (way) {
    case Way::window:
        // Without a tray (there is none offscreen) the closed window quits.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == MainWindow::kIdentifier && widget->isVisible()) widget->close();
        break;
    case Way::menuBar: app.requestQuit(); break;  // what the menu's "Quit Dravik" asks
    case Way::signal: std::raise(SIGTERM); break;
    case Way::sessionEnd: QCoreApplication::quit(); break;  // as the session manager's end does
    }
}

// The child: quits the way asked while the scan's write is held, and lets
// the write go on only once shutdown() has stopped turning the loop and
// waits (or has returned). 0 when shutdown() returned after the scan ended.
int quitWhileTheMapWritesItsCheckpoint(Way way) {
    constexpr auto kShutdownWait = std::chrono::milliseconds(200);
    int outcome = 0;
    {
        test::TempTree tree;
        test::EnvironmentGuard environment(tree.root());
        test::DesignScope design;
        CheckpointWriteHold hold;
        const pid_t mainThread = test::currentThreadID();
        std::atomic<bool> shuttingDown{false};
        std::thread releaser([&] {
            while (!shuttingDown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(4 * kShutdownWait);
            test::waitUntilAsleep(mainThread);
            hold.release();
        });
        {
            TessikNativeApp app(tree.makeDir("support"), {"dravik"}, "", kShutdownWait);
            if (way == Way::signal) app.quitOnSignals(QuitSignals::install());
            app.launch();
            if (!hold.waitUntilHeld()) {
                std::fputs("the map never wrote a checkpoint\n", stderr);
                outcome = 2;
            } else {
                QTimer::singleShot(0, [&] { leave(app, way); });
                QApplication::exec();
            }
            shuttingDown = true;
            app.shutdown();
            if (hold.writerRuns()) {
                std::fputs("shutdown() returned while the map scan still ran\n", stderr);
                outcome = 3;
            }
            hold.release();
            app.endDriveWork();
        }
        releaser.join();
    }
    return outcome;
}

TEST(QuitWithAMapScan, EveryWayOutJoinsTheScanBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (Way way : {Way::window, Way::menuBar, Way::signal, Way::sessionEnd}) {
        EXPECT_EXIT(std::exit(quitWhileTheMapWritesItsCheckpoint(way)), ::testing::ExitedWithCode(0),
                    ::testing::Not(::testing::AnyOf(::testing::HasSubstr("Sanitizer"),
                                                    ::testing::HasSubstr("runtime error"))))
            << nameOf(way);
    }
}

}  // namespace
}  // namespace dravik
