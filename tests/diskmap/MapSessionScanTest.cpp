/*
 * Checks how snapshots of a disk scan travel from their producer to the published map, and what is
 * shown when the scan is refreshed, outpaces its reader, is cancelled or fails. The fixture joins
 * a session to the real scanner over a temporary folder and compares the order of the published
 * lines. The feed tests write a producer that yields through a channel and read it with next()
 * until it returns nothing, after which failure() tells why it ended. The last test stalls the
 * worker inside its storage measurement while a thousand snapshots arrive. Flags and pumped
 * conditions, not fixed delays, decide when a test goes on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ScanTestSupport.h"
#include "ScriptedChangeJournal.h"
#include "SessionTestSupport.h"
#include "TempTree.h"
#include "diskmap/DiskMapScanEnvironment.h"
#include "diskmap/DiskMapSnapshotFeed.h"
#include "diskmap/WholeDiskScanner.h"

namespace dravik {
namespace {

using Provenance = DiskMapSnapshotProvenance;

// The lines of the four fields a scan shows its course in; progress of a
// running scan as "progress".
std::vector<std::string> scanLines(const test::PublishedLog& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (!line.starts_with("isScanning") && !line.starts_with("isRefreshingSavedMap") &&
            !line.starts_with("progress") && !line.starts_with("lastMappedAt"))
            continue;
        // How far a scan has come at a given moment depends on timing, so its text is cut to the
        // bare word. "progress=none" stays whole because it marks the field being cleared at the
        // end, which the tests compare exactly.
        lines.push_back(line.starts_with("progress=") && line != "progress=none" ? "progress" : line);
    }
    return lines;
}

// The lines without running progress, which comes only while scanning.
std::vector<std::string> withoutProgress(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    // Starts false, so a progress line that comes before the first "isScanning=1" also fails the
    // test.
    bool scanning = false;
    for (const auto& line : lines) {
        if (line == "isScanning=1") scanning = true;
        if (line == "isScanning=0") scanning = false;
        if (line == "progress") {
            EXPECT_TRUE(scanning) << "progress outside a scan";
            continue;
        }
        kept.push_back(line);
    }
    return kept;
}

// The session over the real whole-disk scanner of a temporary folder.
class MapSessionOnARealTree : public ::testing::Test {
protected:
    // The order of these members matters: root is made through tree, and the session in h is
    // destroyed before the journal and the folder its scans read.
    test::TempTree tree;
    test::ScriptedChangeJournal journal;
    std::string root = tree.makeDir("vol");
    test::SessionHarness h;

    DiskMapScanEnvironment environment() {
        DiskMapScanEnvironment env(std::make_shared<const NativeDiskUsageScanner>(test::volumeScanner()), journal);
        // Each scan gets a new environment, so this directory is what carries the saved map from
        // the first scan to the next. It lies beside "vol", not in it, and so does not add to the
        // measured sizes.
        env.cacheDirectory = tree.path("support");
        env.volumeIdentity = [](const std::string&) { return std::string("TREE"); };
        return env;
    }

    void SetUp() override {
        for (const char* branch : {"a", "b", "c"}) {
            tree.makeAllocatedFile(std::string("vol/") + branch + "/one", 65536);
            tree.makeAllocatedFile(std::string("vol/") + branch + "/sub/two", 8192);
        }
        // The harness's dependencies are replaced before create(), so the session never starts
        // with the scripted scan in place of the real one.
        auto d = h.dependencies();
        d.snapshots = [this](const std::string& path) {
            // Zero lifetime and no date here, against kFinishedMapLifetime and the caller's date
            // below, is the one difference between the two sources. The pace is read inside the
            // call because the feed binds it only around its source.
            return WholeDiskScanner::snapshots(path, 4, environment(), 0, std::nullopt, DiskScanPace::current());
        };
        d.reusableSnapshots = [this](const std::string& path, std::optional<Date> notBefore) {
            return WholeDiskScanner::snapshots(path, 4, environment(), DiskMapSession::kFinishedMapLifetime, notBefore,
                                               DiskScanPace::current());
        };
        d.volumeIdentity = [](const std::string&) { return std::string("TREE"); };
        d.storageSnapshot = DiskMapWorker::defaultStorageSnapshot;
        h.session = DiskMapSession::create(d);
    }

    StorageVolume volume() const {
        StorageVolume v;
        // The same identity that the environment and the session's volumeIdentity report; the
        // worker refuses a volume whose identity differs.
        v.id = "TREE";
        v.name = "vol";
        v.mountPath = root;
        const auto storage = StorageSnapshot::current(root);
        v.total = storage.total;
        v.available = storage.available;
        return v;
    }
};

TEST_F(MapSessionOnARealTree, PublishesAScanFromStartToFinishedThenRefreshesOverTheSavedMap) {
    auto& s = *h.session;
    // Attached before the start, or the lines of the reset that opens the scan would be lost.
    test::PublishedLog log(s);
    h.start(volume());
    // lastMappedAt is the last line of a finished scan, so once it has a value the other fields
    // have been published too.
    ASSERT_TRUE(h.pumpUntil([&] { return s.lastMappedAt().value().has_value(); }));
    EXPECT_FALSE(s.isScanning().value());
    ASSERT_NE(s.root(), nullptr);
    const DiskMapNode* branch = s.root()->node(root + "/b");
    ASSERT_NE(branch, nullptr);
    const std::int64_t branchSize = branch->size;
    // One branch holds 65536 + 8192 = 73728 bytes of file data. This is a lower bound because
    // folders can take up space of their own.
    EXPECT_GE(branchSize, 65536 + 8192);
    EXPECT_FALSE(s.isPartialResult().value());
    // From the reset that starts the scan to its end.
    auto lines = withoutProgress(scanLines(log));
    const auto started = std::find(lines.begin(), lines.end(), "isScanning=1");
    ASSERT_NE(started, lines.end());
    EXPECT_EQ(std::vector(started, lines.end()),
              (std::vector<std::string>{"isScanning=1", "isScanning=0", "isRefreshingSavedMap=0", "progress=none",
                                        "lastMappedAt"}))
        << "a first scan without a saved map shows no saved map";
    const Date firstMapped = *s.lastMappedAt().value();
    h.settle();

    // The next scan shows the saved map first and reads the volume again.
    tree.makeAllocatedFile("vol/b/three", 131072);
    log.clear();
    s.refresh(volume(), {}, StorageSnapshot::current(root), DiskScanPace::foreground(), {});
    // This wait depends on refresh() having cleared the first scan's date; with that date still
    // there the condition would hold at once.
    ASSERT_TRUE(h.pumpUntil([&] { return s.lastMappedAt().value().has_value(); }));
    lines = withoutProgress(scanLines(log));
    // Must be fatal: the check of the last four lines steps back from the end and would leave the
    // vector if there were fewer.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "isScanning=0") << "the refresh's reset";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "isRefreshingSavedMap=1"), lines.end());
    EXPECT_EQ(std::vector(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"isScanning=0", "isRefreshingSavedMap=0", "progress=none", "lastMappedAt"}));
    EXPECT_GE(*s.lastMappedAt().value(), firstMapped);
    ASSERT_NE(s.root()->node(root + "/b"), nullptr);
    // The new file adds at least its 131072 bytes, so a map taken from the saved one without
    // reading the volume again would fail here.
    EXPECT_GE(s.root()->node(root + "/b")->size, branchSize + 131072);
}

TEST(SnapshotFeed, ASlowReaderGetsTheNewestSnapshotAndAlwaysTheLast) {
    // Declared before the feed so that they outlive it, since its producer uses them by reference.
    std::mutex mutex;
    std::condition_variable changed;
    bool producedAll = false;
    DiskMapSnapshotFeed feed("/v", DiskScanPace::background(), [&](const std::string&) {
        return DiskMapSnapshotStream([&](DiskMapSnapshotStream::Channel& channel) {
            for (int i = 1; i <= 1000; ++i) {
                auto s = test::inventory(Date(), Provenance::livePartial);
                // The event ID serves as a serial number, which lets the reader tell which of the
                // thousand snapshots it got.
                s.validatedEventID = static_cast<std::uint64_t>(i);
                channel.yield(std::move(s));
            }
            // The flag is set under the mutex the reader waits with, so the wake-up can't fall
            // between the reader's check and its sleep.
            std::lock_guard lock(mutex);
            producedAll = true;
            changed.notify_all();
        });
    });
    std::vector<std::uint64_t> read;
    while (auto s = feed.next()) {
        read.push_back(s->validatedEventID);
        // A reader slower than the whole scan.
        std::unique_lock lock(mutex);
        // The reader takes one snapshot and then sleeps until all are produced. If the first was
        // 1, the next can be 1000, giving {1, 1000}: what came in between was replaced, not
        // queued.
        changed.wait(lock, [&] { return producedAll; });
    }
    ASSERT_FALSE(read.empty());
    // The exact count depends on the threads, so the test asks only for far fewer than 1000.
    EXPECT_LT(read.size(), 20u);
    EXPECT_EQ(read.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
}

TEST(SnapshotFeed, CancellingEndsTheRelayedStreamAndStopsTheScan) {
    std::atomic<bool> scanCancelled{false};
    DiskMapSnapshotFeed feed("/v", DiskScanPace::foreground(), [&](const std::string&) {
        EXPECT_EQ(DiskScanPace::current(), DiskScanPace::foreground()) << "the pace is bound around the source";
        return DiskMapSnapshotStream([&](DiskMapSnapshotStream::Channel& channel) {
            channel.yield(test::inventory(Date(), Provenance::livePartial));
            while (!channel.cancellation().isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Reached only by leaving the loop above, so the flag proves that the cancellation got
            // through the feed to the producer.
            scanCancelled = true;
        });
    });
    ASSERT_TRUE(feed.next());
    feed.cancel();
    EXPECT_FALSE(feed.next());
    // The producer notices the cancellation on its next turn of the loop, perhaps after next() has
    // already returned, so this has to wait.
    EXPECT_TRUE(test::eventually([&] { return scanCancelled.load(); }));
}

// A source that can't start and a scan that fails both end the feed with
// their reason, after the snapshot that still waits; a cancelled feed has none.
TEST(SnapshotFeed, AFailureEndsTheFeedWithItsReason) {
    // The first source throws before there is a stream, so its lambda names its return type. The
    // second throws from the producer after a yield, which must not lose the waiting snapshot. The
    // third ends normally and leaves no failure.
    const struct {
        const char* name;
        DiskMapSnapshotFeed::Source source;
        std::size_t delivered;
        std::optional<std::string> failure;
    } rows[] = {
        {"the source can't start",
         [](const std::string&) -> DiskMapSnapshotStream { throw std::runtime_error("no such volume"); }, 0,
         "no such volume"},
        {"the scan fails after a snapshot",
         [](const std::string&) {
             return DiskMapSnapshotStream([](DiskMapSnapshotStream::Channel& channel) {
                 channel.yield(test::inventory(Date(), Provenance::livePartial));
                 throw std::runtime_error("the disk went away");
             });
         },
         1, "the disk went away"},
        {"the scan ends",
         [](const std::string&) {
             return DiskMapSnapshotStream([](DiskMapSnapshotStream::Channel& channel) {
                 channel.yield(test::inventory(Date(), Provenance::validated));
             });
         },
         1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DiskMapSnapshotFeed feed("/v", DiskScanPace::foreground(), row.source);
        std::size_t delivered = 0;
        while (feed.next()) ++delivered;
        EXPECT_EQ(delivered, row.delivered);
        EXPECT_EQ(feed.failure(), row.failure);
    }
    DiskMapSnapshotFeed cancelled("/v", DiskScanPace::foreground(), [](const std::string&) {
        return DiskMapSnapshotStream([](DiskMapSnapshotStream::Channel& channel) {
            while (!channel.cancellation().isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Thrown only after the cancellation, to show that an error raised while stopping is
            // not reported as the feed's failure.
            throw std::runtime_error("stopped");
        });
    });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.next());
    EXPECT_EQ(cancelled.failure(), std::nullopt);
}

TEST(MapSessionPace, AWorkerSlowerThanTheScanConsumesFarFewerSnapshotsThanItGetsAndAlwaysTheLast) {
    test::SessionHarness h;
    std::mutex mutex;
    std::condition_variable opened;
    // Open at first so that the worker can build the presentation the test waits for before it
    // closes the gate.
    bool gateOpen = true;
    auto d = h.dependencies();
    // The worker measures the volume on every snapshot it consumes; holding
    // that measurement makes the worker as slow as the test needs.
    d.storageSnapshot = [&](const std::string&) {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return gateOpen; });
        return StorageSnapshot{1'000'000, 400'000};
    };
    h.session = DiskMapSession::create(d);
    auto& s = *h.session;
    h.start();
    ASSERT_TRUE(h.pumpUntil([&] { return s.presentation().value().has_value(); }));
    {
        std::lock_guard lock(mutex);
        gateOpen = false;
    }
    test::PublishedLog log(s);
    // Each snapshot gives Users a size of its own, from 10'001 to 11'000, so the size on show at
    // the end tells which one was consumed last.
    for (int i = 1; i <= 1000; ++i) h.scans.yield(test::inventory(h.now(), Provenance::livePartial, 10'000 + i));
    h.scans.end();
    // The gate stays shut until the source is drained; opened earlier, the worker could keep up
    // and consume many more.
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.drained(); }));
    {
        std::lock_guard lock(mutex);
        gateOpen = true;
        opened.notify_all();
    }
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    const auto lines = log.lines();
    // The log began after the first presentation, so this counts only those built from the
    // scripted scan.
    const auto consumed = std::count(lines.begin(), lines.end(), "presentation");
    EXPECT_GE(consumed, 1);
    EXPECT_LT(consumed, 20);
    const DiskMapNode* users = s.root()->node(std::string(test::kMount) + "/Users");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->size, 11'000) << "the last snapshot was consumed";
}

}  // namespace
}  // namespace dravik
