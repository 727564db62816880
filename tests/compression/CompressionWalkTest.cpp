/*
 * Exercises the parallel walk over folders with several workers, real directory trees and a tally
 * that counts directories. Walker supplies the callbacks: each visit lists one directory, hands
 * its subdirectories back to the walk as further work and returns a tally of one, while the
 * progress callback records the folders reported as done. The tests then look at sharing between
 * threads, folders that are missing, cancellation and exceptions. The last one runs the real
 * measurement with one worker and with six and expects equal results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "TempTree.h"
#include "compression/CompressionFolderMeasurer.h"
#include "compression/CompressionWork.h"
#include "diskmap/NativeBulkDirectoryReader.h"

namespace dravik {
namespace {

// Counts directories; what the walk merges without knowing it.
struct DirectoryTally {
    std::int64_t directories = 0;
    bool finished = false;
    // The finished flag is not merged. Each visit returns it as false, so a true flag in a result
    // was set by the walk.
    void add(const DirectoryTally& other) { directories += other.directories; }
};
// Checks at compile time that the test's tally and both real ones meet the same concept, so the
// walk can be used with each of them.
static_assert(CompressionTally<DirectoryTally>);
static_assert(CompressionTally<CompressionEstimateItem>);
static_assert(CompressionTally<CompressionRunItem>);

// A visit that lists real directories; `onVisit` runs first, on the worker.
struct Walker {
    std::function<void(const std::string&)> onVisit = [](const std::string&) {};
    // Guards the progress list and the thread ids, which are written from the walk's callbacks.
    std::mutex mutex;
    std::vector<DirectoryTally> progressed;
    std::vector<std::string> progressedFolders;
    std::set<std::thread::id> threads;

    std::vector<DirectoryTally> walk(const std::vector<CompressionFolder>& folders,
                                     const DiskScanCancellation& cancellation, std::size_t workers) {
        return CompressionEstimator::walk(
            folders, cancellation, [](const CompressionFolder&) { return DirectoryTally{}; },
            [] { return std::make_unique<NativeBulkDirectoryReader>(); },
            [&](std::unique_ptr<NativeBulkDirectoryReader>& reader, const std::string& path,
                const CompressionFolder&, std::uint64_t, std::vector<std::string>& subdirectories) {
                {
                    // The lock ends before onVisit runs. The cancellation test takes the same
                    // mutex in there, and a std::mutex must not be locked twice by one thread.
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                onVisit(path);
                reader->enumerateEntries(path, [&](const NativeDirectoryEntry& e) {
                    // Only real directories are handed back, so a symbolic link inside a folder is
                    // not descended into.
                    if (e.objectType == DirectoryObjectType::directory) subdirectories.push_back(path + "/" + e.name);
                    return true;
                });
                return DirectoryTally{1, false};
            },
            [&](const DirectoryTally& tally) {
                std::lock_guard lock(mutex);
                progressed.push_back(tally);
            },
            CompressedFileStore::system(), workers);
    }
};

// `count` directories below `root`, ten to a folder.
void makeDirectories(const test::TempTree& tree, const std::string& root, int count) {
    // Directory 37 ends up as root/3/37. A count of 400 thus makes 40 groups, and with the root
    // 441 directories.
    for (int i = 0; i < count; ++i) tree.makeDir(root + "/" + std::to_string(i / 10) + "/" + std::to_string(i));
}

CompressionFolder folder(const test::TempTree& tree, const std::string& name) {
    return {tree.path(name), name, CompressionLocationKind::sdks};
}

TEST(CompressionWalk, AFolderOfManyDirectoriesIsSharedAndReportedOnceAfterItsLast) {
    test::TempTree tree;
    makeDirectories(tree, "big", 300);  // 300 + 30 + the root
    Walker walker;
    // The pause gives other workers time to take directories; without it one thread might finish
    // them all before the others start, and the thread count below would be 1.
    walker.onVisit = [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    DiskScanCancellation cancellation;
    const auto results = walker.walk({folder(tree, "big")}, cancellation, 4);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].finished);
    EXPECT_EQ(results[0].directories, 331);
    ASSERT_EQ(walker.progressed.size(), 1u);
    EXPECT_EQ(walker.progressed[0].directories, 331);
    EXPECT_TRUE(walker.progressed[0].finished);
    EXPECT_GT(walker.threads.size(), 1u);
}

TEST(CompressionWalk, MissingFoldersComeBackFinishedWithoutProgress) {
    test::TempTree tree;
    tree.makeDir("real/a");
    tree.writeFile("file", "x");
    // The link leads to a real folder and still counts as missing: a root that is a symbolic link
    // is not followed.
    tree.symlink(tree.path("real"), "link");
    Walker walker;
    DiskScanCancellation cancellation;
    const auto results = walker.walk({folder(tree, "gone"), folder(tree, "real"), folder(tree, "file"),
                                      folder(tree, "link")},
                                     cancellation, 3);
    ASSERT_EQ(results.size(), 4u);
    // These are the missing folder, the plain file and the link. Results keep the order of the
    // folders passed in, so the position identifies each one.
    for (std::size_t i : {0, 2, 3}) {
        EXPECT_TRUE(results[i].finished) << i;
        EXPECT_EQ(results[i].directories, 0) << i;
    }
    EXPECT_EQ(results[1].directories, 2);
    ASSERT_EQ(walker.progressed.size(), 1u);
    EXPECT_EQ(walker.progressed[0].directories, 2);

    // With no folders there is nothing to wait for, even with eight workers.
    Walker idle;
    EXPECT_TRUE(idle.walk({}, cancellation, 8).empty());
    EXPECT_TRUE(idle.progressed.empty());
}

// A folder that finished before the stop stays finished; the one being
// walked comes back unfinished with what was counted, and is never reported.
TEST(CompressionWalk, AfterCancellationFinishedFoldersStayFinished) {
    test::TempTree tree;
    tree.makeDir("small");
    makeDirectories(tree, "big", 400);
    Walker walker;
    DiskScanCancellation cancellation;
    std::atomic<int> bigVisits{0};
    walker.onVisit = [&](const std::string& path) {
        // The counter is atomic, so exactly one visit sees 20 and does the cancelling.
        if (path.starts_with(tree.path("big")) && ++bigVisits == 20) {
            // Stop once the small folder has been reported.
            for (int i = 0; i < 500; ++i) {
                {
                    std::lock_guard lock(walker.mutex);
                    if (!walker.progressed.empty()) break;
                }
                // The wait lasts about one second at most, 500 rounds of 2 ms. The lock is
                // released before sleeping, or the progress callback could not record the small
                // folder.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            cancellation.cancel();
        }
    };
    const auto results = walker.walk({folder(tree, "small"), folder(tree, "big")}, cancellation, 3);
    EXPECT_TRUE(results[0].finished);
    EXPECT_EQ(results[0].directories, 1);
    EXPECT_FALSE(results[1].finished);
    // The visit that cancels is itself completed and counted, hence at least 20. Staying below
    // 441, the size of the whole tree, shows that the walk really stopped early.
    EXPECT_GE(results[1].directories, 20);
    EXPECT_LT(results[1].directories, 441);
    ASSERT_EQ(walker.progressed.size(), 1u);
    EXPECT_EQ(walker.progressed[0].directories, 1);
}

TEST(CompressionWalk, AFailingVisitEndsTheWalkAndIsRethrown) {
    test::TempTree tree;
    makeDirectories(tree, "big", 100);
    Walker walker;
    std::atomic<int> visits{0};
    walker.onVisit = [&](const std::string&) {
        // Exactly one visit throws, possibly on a worker thread. An exception that leaves a
        // thread's function ends the program, so the walk has to catch it there and throw it again
        // to its caller.
        if (++visits == 5) throw std::runtime_error("visit failed");
    };
    DiskScanCancellation cancellation;
    EXPECT_THROW(walker.walk({folder(tree, "big")}, cancellation, 4), std::runtime_error);
}

// Measuring on many workers adds up exactly what one worker does.
TEST(CompressionWalk, ManyWorkersGiveTheSerialTotals) {
    test::TempTree tree;
    std::vector<CompressionFolder> folders;
    // Repeats a phrase until the text passes 40000 bytes: large enough not to be skipped as small,
    // and repetitive enough to shrink.
    const std::string text = [] {
        std::string s;
        while (s.size() < 40000) s += "the same words again and again ";
        return s;
    }();
    for (int f = 0; f < 3; ++f) {
        const std::string root = "f" + std::to_string(f);
        // Each folder gets 340 directories in 20 groups. All of them hold a tiny file, and every
        // twentieth also holds the text, which makes 17 compressible files per folder.
        for (int i = 0; i < 340; ++i) {
            const std::string dir = root + "/" + std::to_string(i / 17) + "/" + std::to_string(i);
            tree.writeFile(dir + "/small", "tiny");
            if (i % 20 == 0) tree.writeFile(dir + "/text", text);
        }
        folders.push_back(folder(tree, root));
    }
    DiskScanCancellation cancellation;
    // The two environments differ only in their number of workers, so a difference in the results
    // can only come from the sharing of the work.
    CompressionEnvironment serial;
    serial.workers = 1;
    CompressionEnvironment parallel;
    parallel.workers = 6;
    std::atomic<int> reports{0};
    const auto one = CompressionEstimator::measure(folders, {}, cancellation, {}, serial);
    const auto many =
        CompressionEstimator::measure(folders, {}, cancellation, [&](const auto&) { ++reports; }, parallel);
    EXPECT_EQ(one, many);
    EXPECT_EQ(reports, 3);
    for (const auto& item : many) {
        EXPECT_TRUE(item.finished);
        EXPECT_GT(item.savedBytes, 0);
        // Skipped bytes count what a file takes on disk, not its length: the four letters of
        // "tiny" occupy a block of 4096 bytes, so 340 files give 1392640. This expects a file
        // system with blocks of that size.
        EXPECT_EQ(item.skippedBytes.at(CompressionSkipReason::small), 340 * 4096);
    }
}

}  // namespace
}  // namespace dravik
