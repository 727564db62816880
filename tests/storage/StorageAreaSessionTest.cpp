/*
 * Runs a DiskMapSession over a small home folder on disk and checks the totals and owners that
 * come out at the end. Volume identity, capacity, held files and change history are replaced by
 * fixed answers, while the scan reads the fixture's files. The session's main-thread work goes to
 * a manual executor, so callbacks arrive when the test pumps it. The order matters: install the
 * rules, create the session, scan, read the results, then shut down and wait for the tasks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "ProcessProbe.h"
#include "FixtureHome.h"
#include "InMemoryUserDefaults.h"
#include "ManualMainExecutor.h"
#include "storage/StorageRulesInstallation.h"

namespace dravik {
namespace {

// A real whole-disk scan of a person's folders through a session that has
// the storage rules: the finished map carries Story domains and Overview
// areas, and the session publishes an inventory with owners.
TEST(StorageAreaSession, AWholeDiskScanOfAHomeSumsDomainsAndAreasAndPublishesOwners) {
    // The sizes differ so that the checks below can tell the folders apart: 4 MiB in Downloads, 2
    // MiB in Pictures and 3 MiB in the Trash.
    test::FixtureHome home;
    home.file("Downloads/installer.dmg", 4 * test::FixtureHome::kMiB, 1);
    home.file("Pictures/holiday.jpg", 2 * test::FixtureHome::kMiB, 1);
    home.trashItem("old.pdf", 3 * test::FixtureHome::kMiB, 1);
    const std::string mount = home.tree().root();

    auto executor = std::make_shared<test::ManualMainExecutor>();
    DiskMapSession::Dependencies d;
    // Work queued here waits until runPending() is called, which is why the waiting loops below
    // pump the executor as well as testing their condition.
    d.mainExecutor = executor;
    d.defaults = std::make_shared<test::InMemoryUserDefaults>();
    d.volumeIdentity = [](const std::string&) { return std::string("FIX"); };
    d.storageSnapshot = [](const std::string&) { return StorageSnapshot{1'000'000'000, 500'000'000}; };
    d.heldFileDevices = [](const std::string&, bool) { return std::set<std::uint64_t>{}; };
    d.heldFileFinder.find = [](const std::set<std::uint64_t>&) { return std::vector<HeldFile>{}; };
    d.scanEnvironment.cacheDirectory = home.tree().path("map-cache");
    d.scanEnvironment.volumeIdentity = [](const std::string&) { return std::string("FIX"); };
    // No history of changes: every scan reads the whole tree.
    d.scanEnvironment.currentEventID = [](const std::string&) { return std::uint64_t{0}; };
    d.scanEnvironment.changedPaths = [](std::uint64_t, const std::string&) { return std::optional<DiskChangeSet>(); };
    // Must run before create(), which takes the dependencies by move.
    installStorageRules(d);  // the users folder is the tree that holds the home
    auto session = DiskMapSession::create(std::move(d));
    // Taken now because the count of running tasks is still needed after the session has been
    // released.
    const TaskGroup tasks = session->tasks();

    StorageVolume volume;
    volume.id = "FIX";
    volume.name = "Fixture";
    volume.mountPath = mount;
    volume.total = 1'000'000'000;
    volume.available = 500'000'000;
    std::optional<DiskMapInventorySnapshot> finished;
    session->startIfNeeded(volume, {}, StorageSnapshot{volume.total, volume.available}, DiskScanPace::foreground(),
                           [&](const DiskMapInventorySnapshot& snapshot, const StorageSnapshot&) {
                               // Progress snapshots are ignored, so the checks below see the
                               // totals of a completed scan. The callback writes to a local
                               // variable by reference, so the test must not return while it could
                               // still be called.
                               if (snapshot.isFinished) finished = snapshot;
                           });
    ASSERT_TRUE(test::eventually([&] {
        executor->runPending();
        return finished.has_value();
    })) << "the scan did not finish";

    // A domain without an entry reads as 0 bytes, so a missing total fails its check below with a
    // plain number.
    const auto domain = [&](StorageDomain which) {
        for (const auto& total : finished->domainTotals)
            if (total.domain == which) return total.bytes;
        return std::int64_t{0};
    };
    EXPECT_GE(domain(StorageDomain::downloads), 4 * test::FixtureHome::kMiB);
    EXPECT_GE(domain(StorageDomain::media), 2 * test::FixtureHome::kMiB);
    EXPECT_GE(finished->overviewKindTotals.at(OverviewStorageKind::creativeMedia), 2 * test::FixtureHome::kMiB);
    // Downloads and the Trash both count as personal files: 4 MiB + 3 MiB = 7 MiB.
    EXPECT_GE(finished->overviewKindTotals.at(OverviewStorageKind::personalFiles), 7 * test::FixtureHome::kMiB);

    // Runs what was queued after the finished snapshot arrived, before the published overview is
    // read.
    executor->runPending();
    const auto& published = session->overviewSnapshot().value();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->volumeID, "FIX");
    EXPECT_EQ(published->inventory.items.size(), 9u);
    std::map<std::string, std::int64_t> personal;
    for (const auto& owner : published->inventory.owners.at(OverviewStorageKind::personalFiles))
        personal[owner.name] = owner.bytes;
    EXPECT_GE(personal["Downloads"], 4 * test::FixtureHome::kMiB);
    EXPECT_GE(personal["Trash"], 3 * test::FixtureHome::kMiB);
    const auto& downloads = published->inventory.owners.at(OverviewStorageKind::personalFiles);
    const auto it = std::find_if(downloads.begin(), downloads.end(), [](const auto& o) { return o.name == "Downloads"; });
    // Stops the test here if the owner is missing, since the next lines dereference the iterator
    // and then read the first detail.
    ASSERT_NE(it, downloads.end());
    ASSERT_FALSE(it->details.empty());
    EXPECT_EQ(it->details.front().path, home.path("Downloads"));

    // The first call resets the session itself, and the second gives up the test's own pointer to
    // it.
    session->reset();
    session.reset();
    // Waits for background tasks to end before the fixture home and the captured locals go away.
    // The executor is pumped on each try so that work queued for the main thread can't hold them
    // up.
    EXPECT_TRUE(test::eventually([&] {
        executor->runPending();
        return tasks.runningCount() == 0;
    }));
    executor->runPending();
}

}  // namespace
}  // namespace dravik
