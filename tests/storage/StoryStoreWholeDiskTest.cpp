/*
 * Scans a fixture home through a DiskMapSession, turns the finished snapshot into a checkpoint,
 * records it in a StorageStoryStore and reads it back. Fixed lambdas stand in for the volume
 * identity, storage figures, held files and change events, so the map follows from the files
 * written here. Scan results arrive through an executor that the test has to pump itself. The
 * final step decodes the archived tree with 7zz, and is skipped where that tool is absent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "ProcessProbe.h"
#include "MissingTool.h"
#include "FixtureHome.h"
#include "InMemoryUserDefaults.h"
#include "ManualMainExecutor.h"
#include "UdifImage.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "storage/StorageRulesInstallation.h"
#include "storage/StorageStoryStore.h"

namespace dravik {
namespace {

// Searches depth first for an exact path. The result points into the tree passed in, so that tree
// has to outlive it; nullptr means no folder matched.
const StorageFolderSize* find(const StorageFolderSize& tree, const std::string& path) {
    if (tree.path == path) return &tree;
    for (const auto& child : tree.children)
        if (const auto* found = find(child, path)) return found;
    return nullptr;
}

// A real whole-disk scan of a home through a session with the storage
// rules; its finished map becomes a checkpoint that the store records, with
// the tree archived beside the list where an independent decoder reads it.
TEST(StoryStoreWholeDisk, AFinishedMapOfAHomeIsRecordedWithItsTreeArchived) {
    test::FixtureHome home;
    home.file("Downloads/installer.iso", 60 * test::FixtureHome::kMiB, 1);
    home.file("Pictures/holiday.jpg", 2 * test::FixtureHome::kMiB, 1);
    const std::string mount = home.tree().root();
    const StorageSnapshot storage{1'000'000'000, 500'000'000};

    auto executor = std::make_shared<test::ManualMainExecutor>();
    DiskMapSession::Dependencies d;
    d.mainExecutor = executor;
    d.defaults = std::make_shared<test::InMemoryUserDefaults>();
    d.volumeIdentity = [](const std::string&) { return std::string("FIX"); };
    // Captures storage by reference, so storage has to be declared before the session that keeps
    // this lambda.
    d.storageSnapshot = [&](const std::string&) { return storage; };
    d.heldFileDevices = [](const std::string&, bool) { return std::set<std::uint64_t>{}; };
    d.heldFileFinder.find = [](const std::set<std::uint64_t>&) { return std::vector<HeldFile>{}; };
    d.scanEnvironment.cacheDirectory = home.tree().path("map-cache");
    d.scanEnvironment.volumeIdentity = [](const std::string&) { return std::string("FIX"); };
    d.scanEnvironment.currentEventID = [](const std::string&) { return std::uint64_t{0}; };
    d.scanEnvironment.changedPaths = [](std::uint64_t, const std::string&) { return std::optional<DiskChangeSet>(); };
    // The rules must go in before create, because d is moved from on the next line.
    installStorageRules(d);
    auto session = DiskMapSession::create(std::move(d));
    const TaskGroup tasks = session->tasks();

    StorageVolume volume;
    volume.id = "FIX";
    volume.name = "Fixture";
    volume.mountPath = mount;
    volume.total = storage.total;
    volume.available = storage.available;
    std::optional<DiskMapInventorySnapshot> finished;
    session->startIfNeeded(volume, {}, storage, DiskScanPace::foreground(),
                           [&](const DiskMapInventorySnapshot& snapshot, const StorageSnapshot&) {
                               if (snapshot.isFinished) finished = snapshot;
                           });
    // The condition itself runs the pending main-executor work, since otherwise the callback above
    // could not set finished.
    ASSERT_TRUE(test::eventually([&] {
        executor->runPending();
        return finished.has_value();
    })) << "the scan did not finish";

    auto checkpoint = StorageStoryCheckpoint::diskMap(*finished, storage);
    ASSERT_TRUE(checkpoint);
    ASSERT_TRUE(checkpoint->folders);
    const StorageFolderSize tree = *checkpoint->folders;
    ASSERT_TRUE(find(tree, home.path("Downloads"))) << json::encodeCompact(tree);

    StorageStoryStore store(home.tree().path("support"), 10'000, 1'000);
    const auto recorded = store.record(*checkpoint);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].id, checkpoint->id);
    EXPECT_EQ(recorded[0].foldersSaved, true);
    // The two files add up to 62 MiB, so a map that counted the 60 MiB installer alone would fail
    // this strict comparison.
    EXPECT_GT(recorded[0].mappedBytes.value_or(0), 60 * test::FixtureHome::kMiB);
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, checkpoint->id);
    EXPECT_EQ(loaded[0].domains, checkpoint->domains);
    EXPECT_EQ(store.folderArchive().folders(checkpoint->id), tree);

    if (!test::have7zz()) DRAVIK_SKIP_MISSING_TOOL() << "7zz is not installed (scripts/setup.sh installs it)";
    const std::string archived = *AtomicFile::read(
        home.tree().path("support/storage-story-folders/" + StorageStoryFolderArchive::fileName(checkpoint->id)),
        StorageStoryFolderArchive::kMaxFileBytes);
    const std::string json = json::encodeCompact(tree);
    const std::string image = home.tree().path("tree.dmg");
    // The span only views the bytes of archived, which therefore stays a named local until the
    // image is written.
    test::UdifImage(std::span(reinterpret_cast<const std::uint8_t*>(archived.data()), archived.size()), json.size())
        .writeTo(image);
    const auto extracted = test::extractWith7zz(image);
    ASSERT_TRUE(extracted) << "7zz refused the archived tree";
    // Only the first json.size() bytes are compared, so whatever the extracted data holds after
    // them does not matter.
    EXPECT_EQ(extracted->substr(0, json.size()), json);
}

}  // namespace
}  // namespace dravik
