// The working volume built alone: which volume it picks, switching, and the
// identity checks before a read or a write, over the system's volume list.
#include <gtest/gtest.h>

#include "FixtureParts.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik::test {
namespace {

constexpr const char* kStartupID = FixtureParts::kStartupID;
constexpr const char* kDataID = FixtureParts::kDataID;

// The parts of a model that starts on the data volume, stored as the last one used.
FixtureParts& startOnData(FixtureParts& f) {
    // Stored before volume() is asked for, so that the choice of volume can find it. Tests that
    // use this helper begin with the data volume selected.
    AppPreferences p;
    p.lastVolumeID = kDataID;
    f.storePreferences(p);
    f.volume();
    return f;
}

TEST(WorkingVolumeChoice, FromTheSettingsAndTheList) {
    struct Case {
        const char* what;
        std::vector<StorageVolume> listed;
        std::optional<std::string> lastVolumeID;
        std::string selectedID;
        std::vector<std::string> availableIDs;
    };
    // A copy of the startup volume that differs in flag and id only, so its case shows that the
    // startup flag decides, not the mount path.
    StorageVolume unmarked = FixtureParts::startupVolume();
    unmarked.isStartup = false;
    unmarked.id = "not-startup";
    // The fallback volume is selected in the last two rows, but it enters the available list only
    // when nothing was listed. With an unmarked volume listed, the selected id is "fallback-id"
    // while the list holds just "not-startup".
    const std::vector<Case> cases{
        {"stored last volume mounted", {FixtureParts::startupVolume(), FixtureParts::dataVolume()}, kDataID, kDataID,
         {kStartupID, kDataID}},
        {"stored last volume gone", {FixtureParts::startupVolume()}, kDataID, kStartupID, {kStartupID}},
        {"nothing listed", {}, std::nullopt, "fallback-id", {"fallback-id"}},
        {"none marked startup", {unmarked}, "elsewhere", "fallback-id", {"not-startup"}},
    };
    for (const Case& c : cases) {
        FixtureParts f;
        f.volumes = c.listed;
        // Gives "/" an identity that no listed volume has, so the selected id tells a volume taken
        // from the list from one made up for "/".
        f.identities["/"] = "fallback-id";
        AppPreferences p;
        p.lastVolumeID = c.lastVolumeID;
        f.storePreferences(p);
        FixtureParts& m = f;
        m.volume();

        EXPECT_EQ(m.volume().selectedVolume()->id, c.selectedID) << c.what;
        std::vector<std::string> available;
        for (const auto& v : m.volume().availableVolumes().value()) available.push_back(v.id);
        EXPECT_EQ(available, c.availableIDs) << c.what;
        // Falling back is silent: a last volume that is gone leaves neither a notice nor an error.
        EXPECT_EQ(m.navigation().notice().value(), std::nullopt) << c.what;
        EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt) << c.what;
        if (c.selectedID == "fallback-id") {
            const StorageVolume& v = m.volume().selectedVolume().value();
            EXPECT_EQ(v.name, "Computer");
            EXPECT_EQ(v.mountPath, "/");
            EXPECT_TRUE(v.isStartup && v.isInternal && v.isConnected);
            // Compared with the system's own answer instead of a constant, because whether "/" can
            // be written depends on the machine and user running the test.
            EXPECT_EQ(v.isWritable, VolumeInfoProvider::system().isWritable("/"));
            EXPECT_FALSE(v.isRemovable || v.isEjectable);
            EXPECT_EQ(v.total, 400'000'000'000);
        }
    }
}

TEST(WorkingVolumeChoice, AnotherVolumeGetsItsMountPathAsHomeAndRoot) {
    FixtureParts f;
    AppPreferences p;
    p.lastVolumeID = kDataID;
    p.completedOnboarding = false;
    p.lastSection = AppSection::explore;
    f.storePreferences(p);
    FixtureParts& m = f;
    m.volume();

    EXPECT_EQ(m.volume().scanner()->homeURL(), "/media/data");
    EXPECT_EQ(m.volume().scanner()->scope(), FileSystemScanScope::volume("Data"));
    EXPECT_EQ(m.volume().planner()->volumeRootPath(), "/media/data");
    // The test starts no scan, yet the snapshot already carries the root of the selected volume.
    EXPECT_EQ(m.scan().snapshot()->volumeRootPath, "/media/data");
    // The stored section and the unfinished welcome are both kept when the model starts on a
    // volume other than the startup one.
    EXPECT_EQ(m.navigation().section().value(), AppSection::explore);
    EXPECT_TRUE(m.navigation().showOnboarding().value());
}

TEST(WorkingVolumeSwitch, ToAVolumeThatIsGoneOrNotItselfIsRefused) {
    FixtureParts f;
    FixtureParts& m = f;
    m.volume();
    f.settle();

    m.volume().selectVolume("nowhere");
    EXPECT_EQ(m.navigation().errorMessage().value(), "That disk is no longer connected.");
    // The data volume stays in the list, but the identity read at its mount path no longer matches
    // its id. That is refused with the same message as an id that isn't listed at all.
    f.identities["/media/data"] = "someone-else";
    // Read after the first refusal, so the difference below counts the provider calls of the
    // second one alone.
    const int calls = f.providerCalls;
    m.volume().selectVolume(kDataID);
    EXPECT_EQ(m.navigation().errorMessage().value(), "That disk is no longer connected.");
    EXPECT_EQ(f.providerCalls, calls + 2);  // the switch's list, then the refresh
    EXPECT_EQ(m.volume().selectedVolume()->id, kStartupID);

    // With the identity override gone the same switch succeeds. The assertion stops the test
    // otherwise, since the return to the startup volume below needs another volume selected.
    f.identities.erase("/media/data");
    m.volume().selectVolume(kDataID);
    ASSERT_EQ(m.volume().selectedVolume()->id, kDataID);
    // The startup volume stays listed but is no longer connected, and after the refresh that
    // counts as not found.
    f.volumes[0].isConnected = false;
    m.volume().refreshVolumes();
    m.volume().selectStartupVolume();
    EXPECT_EQ(m.navigation().errorMessage().value(), "The startup disk could not be found.");
}

TEST(WorkingVolumeChecks, TheReadCheckFindsAnotherVolumeMountedAtThePath) {
    FixtureParts f;
    FixtureParts& m = startOnData(f);
    f.settle();
    EXPECT_TRUE(m.volume().validateSelectedVolumeForRead());

    // The identity changes after a check that passed, so the second check has to read it again and
    // can't reuse the earlier answer.
    f.identities["/media/data"] = "another-disk";
    EXPECT_FALSE(m.volume().validateSelectedVolumeForRead());
    EXPECT_EQ(m.navigation().errorMessage().value(),
              "The mounted volume identity changed before Dravik could verify it. No action was started.");
    // A failed check does more than return false: it marks the selected volume disconnected and
    // drops the scanner, so no scan can go on with the old root.
    EXPECT_FALSE(m.volume().selectedVolume()->isConnected);
    EXPECT_EQ(m.volume().scanner(), nullptr);

    // The remaining cases each take fresh parts, because a failed check changes the state of the
    // model it ran on.
    FixtureParts g;
    FixtureParts& n = startOnData(g);
    // A mount path that is missing gives the same message as one with a foreign identity.
    g.missingPaths.insert("/media/data");
    EXPECT_FALSE(n.volume().validateSelectedVolumeForRead());
    EXPECT_EQ(n.navigation().errorMessage().value(),
              "The mounted volume identity changed before Dravik could verify it. No action was started.");

    FixtureParts h;
    FixtureParts& o = startOnData(h);
    // Id and mount path stay the same and only the name changes. The check still returns false
    // once, after refreshing, so that the caller starts again with the new root and no old paths.
    h.volumes[1].name = "Renamed";
    EXPECT_FALSE(o.volume().validateSelectedVolumeForRead());
    EXPECT_EQ(o.navigation().errorMessage().value(),
              "Renamed was remounted or renamed. Dravik refreshed its root and cleared old paths; start the action "
              "again.");
}

TEST(WorkingVolumeChecks, TheWriteCheckNeedsAWritableVolumeAndItsOwnScan) {
    FixtureParts f;
    FixtureParts& m = startOnData(f);
    EXPECT_TRUE(m.volume().validateSelectedVolumeForWrite());

    // An empty scan of the selected volume itself; only its root path is varied below, so the root
    // alone decides the outcome.
    ScanSnapshot foreign = VolumeSession::emptyScan(f.volumes[1]);
    foreign.volumeRootPath = "/media/data/";
    m.scan().publishResults(foreign);
    EXPECT_TRUE(m.volume().validateSelectedVolumeForWrite());  // a trailing slash makes no difference
    // Differs from "/media/data" in case only. Paths are compared with case, so this root counts
    // as another volume's.
    foreign.volumeRootPath = "/media/Data";
    m.scan().publishResults(foreign);
    EXPECT_FALSE(m.volume().validateSelectedVolumeForWrite());
    EXPECT_EQ(m.navigation().errorMessage().value(),
              "The current scan belongs to another volume or mount path. Scan Data before creating a cleanup plan.");

    // The test has published no matching scan since the refusal above, yet the message is now
    // about the read-only volume: that reason is reported ahead of the scan's.
    f.volumes[1].isWritable = false;
    EXPECT_FALSE(m.volume().validateSelectedVolumeForWrite());
    EXPECT_EQ(m.navigation().errorMessage().value(), "Data is read-only. Dravik can map it, but cannot move items to Trash.");
}

TEST(WorkingVolumeChecks, ScansAndReceiptsBelongToAVolumeByIdAndRoot) {
    FixtureParts f;
    FixtureParts& m = f;
    m.volume();
    ScanSnapshot scan = VolumeSession::emptyScan(f.volumes[0]);
    // Without an id the snapshot is judged by its root path. "/" matches the startup volume, while
    // "/home" doesn't, although it lies below "/": the roots must be equal.
    scan.volumeID.reset();
    EXPECT_TRUE(m.volume().snapshotBelongsToSelectedVolume(scan));
    scan.volumeRootPath = "/";
    EXPECT_TRUE(m.volume().snapshotBelongsToSelectedVolume(scan));
    scan.volumeRootPath = "/home";
    EXPECT_FALSE(m.volume().snapshotBelongsToSelectedVolume(scan));

    CleanupRecord mine, unlabelled, theirs;
    mine.id = Uuid::random();
    mine.volumeID = kStartupID;
    unlabelled.id = Uuid::random();
    theirs.id = Uuid::random();
    theirs.volumeID = kDataID;
    // The other volume's receipt comes first, so finding "mine" in front shows that the history is
    // filtered and keeps its order. The receipt without a volume id counts for the startup volume,
    // which makes two.
    m.receipts().setHistory({theirs, mine, unlabelled});
    ASSERT_EQ(m.receipts().selectedVolumeHistory().size(), 2u);
    EXPECT_EQ(m.receipts().selectedVolumeHistory().front().id, mine.id);
    // Connected means mounted, not selected: the startup volume is the selected one here.
    EXPECT_TRUE(m.volume().isVolumeConnected(theirs));
    EXPECT_EQ(m.volume().freshlyResolvedVolume(theirs)->id, kDataID);
    // The data volume is still listed, but resolving a receipt reads the identity at the mount
    // path again and gives no volume when it differs. The unlabelled receipt resolves to the
    // startup volume.
    f.identities["/media/data"] = "another-disk";
    EXPECT_EQ(m.volume().freshlyResolvedVolume(theirs), std::nullopt);
    EXPECT_EQ(m.volume().freshlyResolvedVolume(unlabelled)->id, kStartupID);
}

}  // namespace
}  // namespace dravik::test
