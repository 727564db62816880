#include <gtest/gtest.h>

#include "ChildReport.h"
#include "ManualMainExecutor.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "platform/BackgroundTask.h"
#include "platform/MountWatcher.h"

namespace dravik {
namespace {

TEST(MountWatcher, AMountInAPrivateNamespaceReachesTheMainThreadOnceAndNothingAfterTheWatcherGoes) {
    test::TempTree tree;
    const std::string first = tree.makeDir("first");
    const std::string second = tree.makeDir("second");
    test::ChildReport report(tree.path("report"));
    const int code = test::runInMountNamespace([&] {
        auto executor = std::make_shared<test::ManualMainExecutor>();
        int refreshes = 0;
        auto watcher = MountWatcher::system(executor, [&] { ++refreshes; });

        // Two mounts before the main thread turns: the events they raise
        // while the first post waits fold into it (the watcher posts again
        // only once a post has run).
        report.check(test::mountTmpfs(first), "the tmpfs mounts");
        report.check(executor->waitForJob(), "the mount is posted to the main thread");
        report.check(test::mountTmpfs(second), "the second tmpfs mounts");
        report.check(executor->pendingCount() == 1, "one post waits for both mounts");
        executor->runOne();
        report.check(refreshes == 1, "one refresh for the waiting post");

        report.check(test::mountTmpfs(tree.makeDir("third")), "the third tmpfs mounts");
        report.check(executor->waitForJob(), "the third mount is posted");
        watcher.reset();
        executor->runPending();
        report.check(refreshes == 1, "a post that arrives after the watcher went does nothing");
        // The child ends by _exit, which joins no thread: join the watch's.
        TaskGroup().stopAndJoin();
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no mount namespace";
    report.addFailures();
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace dravik
