/*
 * Tests that a folder watch calls back when its folder appears, when a file is renamed or written
 * into it, and when the folder returns after being removed. The callback runs on the watch's
 * thread and raises a shared counter, while the test thread changes the disk and blocks until the
 * counter reaches a running total. A step is thus seen before the next one begins.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "TempTree.h"
#include "platform/DirectoryWatch.h"

namespace dravik {
namespace {

// Counts the watch's calls, which come on its own thread.
struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void add() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    // A bound for a broken test, not a timing.
    bool reach(int wanted) {
        // The count is tested before sleeping, so a call that came before this wait still
        // satisfies it. The count is not reset, so `wanted` is a total since the start of the
        // test.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= wanted; });
    }
};

void writeFile(const std::string& path) { std::ofstream(path) << "{}"; }

TEST(DirectoryWatchTest, FollowsTheFolderOnceItAppearsThenEveryArrival) {
    test::TempTree tree;
    std::filesystem::create_directories(tree.path("Agent"));
    // Declared before the watch, so it is destroyed after it and the callback's reference stays
    // valid.
    Calls calls;
    DirectoryWatch watch(tree.path("Agent/requests"), [&] { calls.add(); });

    std::filesystem::create_directories(tree.path("Agent/requests"));
    ASSERT_TRUE(calls.reach(1)) << "the folder's appearance was missed";

    // Written beside the watched folder, so the rename is the only change inside it.
    writeFile(tree.path("Agent/draft.tmp"));
    std::filesystem::rename(tree.path("Agent/draft.tmp"), tree.path("Agent/requests/a.json"));
    ASSERT_TRUE(calls.reach(2)) << "a file renamed in was missed";

    writeFile(tree.path("Agent/requests/b.json"));
    EXPECT_TRUE(calls.reach(3)) << "a file written in place was missed";
    EXPECT_TRUE(watch.isRunning());
}

TEST(DirectoryWatchTest, AMissingParentIsLookedForAgainAndARemovedFolderFollowedBack) {
    test::TempTree tree;
    Calls calls;
    DirectoryWatch watch(tree.path("Agent/requests"), [&] { calls.add(); });
    std::filesystem::create_directories(tree.path("Agent/requests"));
    ASSERT_TRUE(calls.reach(1));

    std::filesystem::remove_all(tree.path("Agent"));
    std::filesystem::create_directories(tree.path("Agent/requests"));
    ASSERT_TRUE(calls.reach(2)) << "the recreated folder was not followed";
    writeFile(tree.path("Agent/requests/c.json"));
    EXPECT_TRUE(calls.reach(3));
}

}  // namespace
}  // namespace dravik
