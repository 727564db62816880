// One QApplication for the whole test executable, created after the shared
// test main has pointed HOME and the XDG folders (including a private 0700
// runtime folder) at a temporary folder, and deleted after the last test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>

#include <memory>

#include "design/views/DesignContext.h"

namespace {

QApplication* leftToTheEnd = nullptr;

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "dravik_app_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        dravik::DesignContext::install();
    }
    // Qt hands some work (icon and font loading, among others) to its global
    // pool; a pool thread still starting when the process ends is reported
    // as a leak. The pool (which ends with the application) is drained first.
    void TearDown() override {
        if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
        m_app.reset();
    }
    // A death test's child that ends with exit() in the middle of a test
    // never tears down: its application is left to the end of the process,
    // since destroying it after Qt's own statics crashes (still reachable,
    // so not reported as a leak).
    ~QtApplicationEnvironment() override { leftToTheEnd = m_app.release(); }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
