/*
 * Tests the reconciliation of cleanup receipts with the Trash as two looks at a disk. `capture`
 * stores a baseline for the receipt rows that pass its checks, `resolve` looks again and names the
 * rows that are gone, and `apply` turns that answer into updated receipts. The fixture tests run
 * against an in-memory disk reached through probe callbacks, so a test can remove, swap or hide
 * entries between the looks or in the middle of one. The live tests repeat the main path on real
 * files in a temporary tree. A rule runs through all of it: a row counts as gone only when nothing
 * about its place is in doubt.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>

#include "CleanupFixtures.h"
#include "Environment.h"
#include "FakeVolumeInfoProvider.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "platform/FileSystem.h"
#include "platform/TrashLocations.h"

namespace dravik {
namespace {

using R = TrashReceiptReconciliation;
using test::uuid;

// An in-memory file system seen through the probe. Paths not entered are
// missing; a hook runs before each look at an entry, for races.
class FakeDisk {
public:
    std::map<std::string, R::PathState> states;
    // Folders that still look like directories to `entry` but refuse to open, so that existence
    // and access can be tested apart.
    std::set<std::string> unopenable;
    // A path without an entry here answers "home-volume", which counts as a fallback and not as a
    // real volume identity.
    std::map<std::string, std::string> identities;  // mount path -> volume id
    std::function<void(const std::string&)> beforeEntry;
    // `remove` leaves the size behind, but the metrics callback consults `states` first, so a
    // removed file has no metrics.
    std::map<std::string, std::int64_t> allocated;  // regular files' measured sizes
    int entryCalls = 0;

    // Folders for `path` and each folder above it that is not there yet.
    void folders(const std::string& path, std::uint64_t device) {
        std::string current;
        // The root comes first, then each longer prefix: "/a/b" yields "/", "/a" and "/a/b". With
        // `keep` set, entries already there retain their inode and device, so adding a folder for
        // a second volume does not disturb the Trash placed earlier.
        put("/", device, Kind::folder, /*keep=*/true);
        std::size_t start = 1;
        while (start <= path.size()) {
            std::size_t slash = path.find('/', start);
            // The last component has no slash after it, so it ends at the end of the path; `start`
            // then moves past the size and the loop stops.
            if (slash == std::string::npos) slash = path.size();
            current = path.substr(0, slash);
            if (!current.empty()) put(current, device, Kind::folder, true);
            start = slash + 1;
        }
    }
    // Returns the new inode, which a test puts in the row's recorded identity to make it match.
    // Calling it again for the same path replaces the entry and gives it another inode.
    std::uint64_t file(const std::string& path, std::uint64_t device, std::int64_t size) {
        folders(path.substr(0, path.find_last_of('/')), device);
        allocated[path] = size;
        return put(path, device, Kind::file, false);
    }
    std::uint64_t folder(const std::string& path, std::uint64_t device) {
        folders(path.substr(0, path.find_last_of('/')), device);
        return put(path, device, Kind::folder, false);
    }
    // Unlike `file` and `folder`, this adds no parents; the caller must have placed them.
    void link(const std::string& path, std::uint64_t device) { put(path, device, Kind::link, false); }
    void remove(const std::string& path) { states.erase(path); }
    // Gives the entry at `path` a new inode (a swap).
    void replace(const std::string& path) { states[path].entry.identity.fileID = ++m_inode; }
    // Throws if the path is not on the disk, so read an identity before removing its entry.
    FileSystemIdentity identity(const std::string& path) const { return states.at(path).entry.identity; }

    R::Probe probe() {
        // The callbacks hold `this` and read the live maps, so the disk must outlive the probe,
        // and edits made after this call are seen through it.
        R::Probe p;
        p.entry = [this](const std::string& path) {
            ++entryCalls;
            // The hook runs before the lookup, so a change it makes is already visible to this
            // very look.
            if (beforeEntry) beforeEntry(path);
            auto it = states.find(path);
            return it == states.end() ? R::PathState::missing() : it->second;
        };
        p.opensDirectory = [this](const std::string& path) {
            auto it = states.find(path);
            return it != states.end() && it->second.entry.isDirectory && !unopenable.count(path);
        };
        p.regularFileMetrics = [this](const std::string& path) -> std::optional<R::FileMetrics> {
            auto it = states.find(path);
            // Folders and links give no metrics, which is why a folder's row can be observed as
            // removed but never has a verified size.
            if (it == states.end() || !it->second.entry.isRegularFile) return std::nullopt;
            R::FileMetrics m;
            m.allocatedSize = allocated[path];
            // Deliberately different from the 3 that `row` records: the removed totals are taken
            // from the receipt's row, not from this measurement.
            m.itemCount = 1;
            m.identity = it->second.entry.identity;
            return m;
        };
        p.volumeIdentity = [this](const std::string& path) {
            auto it = identities.find(path);
            return it == identities.end() ? std::string("home-volume") : it->second;
        };
        return p;
    }

private:
    enum class Kind { folder, file, link };
    std::uint64_t put(const std::string& path, std::uint64_t device, Kind kind, bool keep) {
        // An existing entry is left alone only when `keep` is set; otherwise the code below
        // overwrites it under a fresh inode.
        if (keep && states.count(path)) return states[path].entry.identity.fileID;
        R::Entry e;
        // The counter only grows, so no two entries made on one disk share an inode. The first
        // entry gets 101.
        e.identity = FileSystemIdentity{device, ++m_inode};
        e.isDirectory = kind == Kind::folder;
        e.isRegularFile = kind == Kind::file;
        e.isSymbolicLink = kind == Kind::link;
        states[path] = R::PathState::present(e);
        return e.identity.fileID;
    }
    std::uint64_t m_inode = 100;
};

// The item count is fixed at 3, the number the tests expect to find in a receipt's removed item
// total once one observed row is gone.
RecoveryItem row(const char* id, std::string recoveryPath, std::int64_t size, std::optional<FileSystemIdentity> identity) {
    RecoveryItem item;
    item.id = uuid(id);
    item.displayName = "item";
    item.originalPath = "/somewhere";
    item.recoveryPath = std::move(recoveryPath);
    item.size = size;
    item.itemCount = 3;
    item.fileSystemIdentity = identity;
    return item;
}

// Leaving out the volume id and root gives a receipt that names no volume; the tests use this form
// for items in the home Trash on the startup volume.
CleanupRecord receipt(const char* id, std::vector<RecoveryItem> items, std::optional<std::string> volumeID = std::nullopt,
                      std::optional<std::string> root = std::nullopt) {
    CleanupRecord r;
    r.id = uuid(id);
    r.planID = uuid("22222222-2222-4222-8222-222222222222");
    r.completedAt = test::date("2026-01-01T00:00:00Z");
    r.volumeID = std::move(volumeID);
    r.volumeRootPath = std::move(root);
    r.recoveryItems = std::move(items);
    r.recoveryState = RecoveryState::available;
    return r;
}

StorageVolume volume(std::string id, std::string mountPath, bool startup, bool connected = true) {
    StorageVolume v;
    v.id = std::move(id);
    v.name = "V";
    v.mountPath = std::move(mountPath);
    v.isStartup = startup;
    v.isConnected = connected;
    return v;
}

const char* kA = "AAAAAAAA-0000-4000-8000-000000000001";
const char* kB = "AAAAAAAA-0000-4000-8000-000000000002";
const char* kC = "AAAAAAAA-0000-4000-8000-000000000003";
const char* kRecord1 = "BBBBBBBB-0000-4000-8000-000000000001";
const char* kRecord2 = "BBBBBBBB-0000-4000-8000-000000000002";

// The startup volume with its home Trash at the usual place inside home.
class ReconciliationTest : public ::testing::Test {
protected:
    test::TempTree tree;
    // Built from the root of `tree`, so `tree` has to be declared before it: members are
    // initialized in order of declaration.
    test::EnvironmentGuard environment{tree.root()};
    const std::string home = "/home/ann";
    std::string trash;
    FakeDisk disk;
    std::vector<StorageVolume> volumes{volume("ROOT-UUID", "/", true)};
    // `capture` and `resolve` both take a token from this source, so one stop request affects
    // every later call until the source is replaced.
    std::stop_source stop;

    void SetUp() override {
        // Both variables must be set before the Trash location is asked for, since it is expected
        // to follow them.
        environment.set("HOME", home);
        environment.set("XDG_DATA_HOME", home + "/.local/share");
        trash = TrashLocations::home().files();
        // Several tests write parts of this path out literally, so a different location would make
        // them check the wrong folders. A failure here stops the test before its body runs.
        ASSERT_EQ(trash, "/home/ann/.local/share/Trash/files");
        disk.folders(trash, 7);
        // Must equal the id of the startup entry in `volumes`; the tests expect this value as the
        // volume of home Trash rows.
        disk.identities["/"] = "ROOT-UUID";
    }

    R::Snapshot capture(const std::vector<CleanupRecord>& records) {
        // A new probe is made for each call, but it reads the same `disk`, so what a test changed
        // in between is what the next look finds.
        return R::capture(records, volumes, home, disk.probe(), stop.get_token());
    }
    R::Resolution resolve(const R::Snapshot& s, const std::vector<CleanupRecord>& records) {
        return R::resolve(s, records, volumes, home, disk.probe(), stop.get_token());
    }
};

TEST_F(ReconciliationTest, VerifiedObservedAndMissingRowsAreSettledAsTheyShould) {
    const auto fileID = disk.file(trash + "/cache.bin", 7, 8192);
    const auto folderID = disk.folder(trash + "/Logs", 7);
    auto records = std::vector{receipt(kRecord1, {
        row(kA, trash + "/cache.bin", 8192, FileSystemIdentity{7, fileID}),
        row(kB, trash + "/Logs", 5000, FileSystemIdentity{7, folderID}),
        row(kC, trash + "/gone-already", 10, FileSystemIdentity{7, 999}),
    })};
    // Row C was recorded with inode 999, which the disk never handed out, and its path was never
    // entered, so it is missing from the start.
    auto snapshot = capture(records);
    ASSERT_EQ(snapshot.entries.size(), 3u);
    const auto& a = snapshot.entries.at({uuid(kRecord1), uuid(kA)});
    // Present under the recorded identity, and the measured 8192 bytes equal the recorded 8192.
    EXPECT_TRUE(a.wasPresent && a.sizeWasVerified);
    EXPECT_EQ(a.volumeID, "ROOT-UUID");
    EXPECT_EQ(a.trashIdentity, disk.identity(trash));
    // The receipt named no volume. The baseline keeps that absence next to the id that was found,
    // so that `resolve` can compare the receipt as it was recorded.
    EXPECT_FALSE(a.recordedVolumeID);
    const auto& b = snapshot.entries.at({uuid(kRecord1), uuid(kB)});
    // The recorded 5000 cannot be confirmed, because the probe gives no metrics for a folder.
    EXPECT_TRUE(b.wasPresent && !b.sizeWasVerified);
    // A missing row still gets a baseline. It records that the item was not there, which later
    // keeps its removal from being counted as observed.
    const auto& c = snapshot.entries.at({uuid(kRecord1), uuid(kC)});
    EXPECT_FALSE(c.wasPresent || c.sizeWasVerified);

    // Nothing emptied yet: only the row that was missing all along is gone.
    auto early = resolve(snapshot, records);
    EXPECT_EQ(early.goneItemIDs[uuid(kRecord1)], std::set<Uuid>{uuid(kC)});
    EXPECT_TRUE(early.observedRemovalIDs.empty());

    disk.remove(trash + "/cache.bin");
    auto resolution = resolve(snapshot, records);
    // Row C is gone in both resolutions, but only row A was seen present first and missing later,
    // so only A is an observed removal.
    EXPECT_EQ(resolution.goneItemIDs[uuid(kRecord1)], (std::set<Uuid>{uuid(kA), uuid(kC)}));
    EXPECT_EQ(resolution.observedRemovalIDs, std::set<Uuid>{uuid(kA)});
    EXPECT_EQ(resolution.verifiedRemovalIDs, std::set<Uuid>{uuid(kA)});

    const Date when = test::date("2026-02-02T10:00:00Z");
    auto applied = R::apply(resolution, records, when);
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_EQ(applied[0].recoveryItems.size(), 1u);
    EXPECT_EQ(applied[0].recoveryItems[0].id, uuid(kB));
    // Row A alone adds to the totals: 8192 bytes and 3 items. Row C was dropped too, yet its 10
    // bytes and 3 items are not counted.
    EXPECT_EQ(applied[0].permanentlyRemovedBytes, 8192);
    EXPECT_EQ(applied[0].permanentlyRemovedItemCount, 3);
    EXPECT_EQ(applied[0].permanentlyRemovedAt, when);
    EXPECT_EQ(applied[0].recoveryState, RecoveryState::partial);

    // The folder goes too: observed, not verified; the last row makes it unavailable.
    disk.remove(trash + "/Logs");
    // The old snapshot still serves for the updated receipts, because the receipt id and the
    // content of row B have not changed since the capture.
    auto last = R::apply(resolve(snapshot, applied), applied, when + 60);
    EXPECT_TRUE(last[0].recoveryItems.empty());
    // An observed removal moves the date forward, but the unverified 5000 bytes of the folder are
    // not added, so the total stays at 8192.
    EXPECT_EQ(last[0].permanentlyRemovedBytes, 8192);
    EXPECT_EQ(last[0].permanentlyRemovedAt, when + 60);
    EXPECT_EQ(last[0].recoveryState, RecoveryState::unavailable);
}

TEST_F(ReconciliationTest, OnlyAMissingRowSetsNoDateAndAddsNoBytes) {
    auto records = std::vector{receipt(kRecord1, {row(kA, trash + "/never", 10, std::nullopt),
                                                  row(kB, trash + "/stays", 10, std::nullopt)})};
    disk.file(trash + "/stays", 7, 10);  // present but without a recorded identity: not captured
    auto snapshot = capture(records);
    // The one entry belongs to the row that is missing. An item that is present needs a recorded
    // identity, since otherwise nothing shows that it is the one the receipt means.
    EXPECT_EQ(snapshot.entries.size(), 1u);
    auto applied = R::apply(resolve(snapshot, records), records, test::date("2026-02-02T10:00:00Z"));
    EXPECT_EQ(applied[0].recoveryItems.size(), 1u);
    // The missing row is dropped from the receipt all the same, and the state turns to partial;
    // only the date and the bytes need a removal that was observed.
    EXPECT_FALSE(applied[0].permanentlyRemovedAt);
    EXPECT_EQ(applied[0].permanentlyRemovedBytes, 0);
    EXPECT_EQ(applied[0].recoveryState, RecoveryState::partial);
}

TEST_F(ReconciliationTest, EveryDoubtKeepsTheRow) {
    // `arrange` builds one receipt whose row must not be captured; unless the
    // doubt is only about the item's identity at capture, the row must not
    // be gone at resolve either, even against a baseline made by hand.
    struct Case {
        const char* name;
        std::function<CleanupRecord(FakeDisk&, const std::string&)> arrange;
        // Set where the doubt comes from comparing a present item with its recorded identity. Once
        // the item is removed there is nothing left to compare, so the check against the handmade
        // baseline is skipped.
        bool onlyAtCapture = false;
    };
    const std::vector<Case> cases = {
        {"the Trash folder itself",
         [](FakeDisk&, const std::string& t) { return receipt(kRecord1, {row(kA, t, 0, std::nullopt)}); }},
        {"a relative path",
         [](FakeDisk&, const std::string&) {
             // The same place as a real item but without the leading slash.
             return receipt(kRecord1, {row(kA, "home/ann/.local/share/Trash/files/x", 0, std::nullopt)});
         }},
        {"outside the Trash",
         [](FakeDisk& d, const std::string&) {
             // The identity matches, so the location is the only reason to refuse this row.
             auto id = d.file("/home/ann/x", 7, 10);
             return receipt(kRecord1, {row(kA, "/home/ann/x", 10, FileSystemIdentity{7, id})});
         }},
        {"a link inside the Trash",
         [](FakeDisk& d, const std::string& t) {
             // "x" is not on the disk, so a plain lookup would call it missing. The link in the
             // middle means that the path may lead elsewhere, and the row must stay.
             d.link(t + "/dir", 7);
             return receipt(kRecord1, {row(kA, t + "/dir/x", 10, std::nullopt)});
         }},
        {"a folder on the way that cannot be opened",
         [](FakeDisk& d, const std::string& t) {
             d.folder(t + "/dir", 7);
             // The absence of "x" proves nothing here, since a folder that cannot be opened may
             // still hold it.
             d.unopenable.insert(t + "/dir");
             return receipt(kRecord1, {row(kA, t + "/dir/x", 10, std::nullopt)});
         }},
        {"another file id than recorded",
         [](FakeDisk& d, const std::string& t) {
             auto id = d.file(t + "/x", 7, 10);
             // The next inode has not been given to any entry, so this is surely not the file that
             // was found.
             return receipt(kRecord1, {row(kA, t + "/x", 10, FileSystemIdentity{7, id + 1})});
         },
         true},
        {"another device than recorded on the startup volume",
         [](FakeDisk& d, const std::string& t) {
             auto id = d.file(t + "/x", 7, 10);
             // The inode matches and only the device differs, 8 recorded against 7 found. On the
             // startup volume that is enough to refuse, unlike on the external volume tested
             // further below.
             return receipt(kRecord1, {row(kA, t + "/x", 10, FileSystemIdentity{8, id})});
         },
         true},
        {"an item on another device below the Trash",
         [](FakeDisk& d, const std::string& t) {
             // The recorded identity matches the item exactly, but the Trash folder is on device
             // 7. The item must share the device of its Trash, not just agree with the receipt.
             auto id = d.file(t + "/x", 9, 10);
             return receipt(kRecord1, {row(kA, t + "/x", 10, FileSystemIdentity{9, id})});
         },
         true},
        {"a volume that is not connected",
         [](FakeDisk&, const std::string& t) {
             return receipt(kRecord1, {row(kA, t + "/x", 10, std::nullopt)}, "GONE-UUID", "/media/gone");
         }},
        {"two connected volumes with one id",
         [](FakeDisk& d, const std::string&) {
             // Both mounts answer to the same id, so the id no longer says which of them the
             // receipt means.
             d.identities["/media/one"] = d.identities["/media/two"] = "TWIN";
             d.folders("/media/one/.Trash-0/files", 20);
             return receipt(kRecord1, {row(kA, "/media/one/.Trash-0/files/x", 10, std::nullopt)}, "TWIN", "/media/one");
         }},
        {"another volume mounted where the volume was",
         [](FakeDisk& d, const std::string&) {
             // The list of volumes claims "ONE" at this path while the probe reports another
             // identity there; the look at the disk has to win.
             d.identities["/media/one"] = "SOMEONE-ELSE";
             d.folders("/media/one/.Trash-0/files", 20);
             return receipt(kRecord1, {row(kA, "/media/one/.Trash-0/files/x", 10, std::nullopt)}, "ONE", "/media/one");
         }},
        {"a volume without a real identity",
         [](FakeDisk& d, const std::string&) {
             // Receipt, list and probe agree on this string, yet it is a fallback made from the
             // mount path, so any stick mounted there would match it.
             d.identities["/media/stick"] = "home-volume:/media/stick";
             d.folders("/media/stick/.Trash-0/files", 20);
             return receipt(kRecord1, {row(kA, "/media/stick/.Trash-0/files/x", 10, std::nullopt)},
                            "home-volume:/media/stick", "/media/stick");
         }},
    };
    for (const auto& c : cases) {
        FakeDisk fresh;
        fresh.folders(trash, 7);
        // Entries start over for each case, but volume identities carry over from the case before.
        // A case sets those it depends on: "/media/one" goes from "TWIN" to "SOMEONE-ELSE".
        fresh.identities = disk.identities;
        disk = fresh;
        // One list serves all cases, which is why "/media/one" appears under two ids and
        // "GONE-UUID" is listed as not connected.
        volumes = {volume("ROOT-UUID", "/", true), volume("GONE-UUID", "/media/gone", false, false),
                   volume("TWIN", "/media/one", false), volume("TWIN", "/media/two", false),
                   volume("ONE", "/media/one", false), volume("home-volume:/media/stick", "/media/stick", false)};
        std::vector<CleanupRecord> records{c.arrange(disk, trash)};
        auto snapshot = capture(records);
        EXPECT_TRUE(snapshot.entries.empty()) << c.name;
        if (c.onlyAtCapture) continue;
        // This baseline claims that the item was present and its size verified, the strongest
        // claim possible. `resolve` therefore has to find the doubt itself and cannot lean on
        // `capture` having left the row out.
        R::Snapshot forced;
        forced.entries[{records[0].id, records[0].recoveryItems[0].id}] =
            R::Baseline{records[0].recoveryItems[0], records[0].volumeID, records[0].volumeRootPath,
                        records[0].volumeID.value_or("ROOT-UUID"), disk.identity(trash), true, true};
        // Comes after the baseline is built: in the first case the item is the Trash folder
        // itself, and its identity could not be read any more.
        disk.remove(records[0].recoveryItems[0].recoveryPath);
        EXPECT_TRUE(resolve(forced, records).goneItemIDs.empty()) << c.name;
    }
}

TEST_F(ReconciliationTest, ChangesBetweenCaptureAndResolveKeepTheRow) {
    const auto id = disk.file(trash + "/x", 7, 10);
    const auto base = receipt(kRecord1, {row(kA, trash + "/x", 10, FileSystemIdentity{7, id})});
    auto snapshot = capture({base});
    ASSERT_EQ(snapshot.entries.size(), 1u);
    disk.remove(trash + "/x");
    // Shows that the unchanged receipt does resolve as gone, so each empty result below is due to
    // the one change made there.
    ASSERT_EQ(resolve(snapshot, {base}).goneItemIDs.size(), 1u);

    CleanupRecord changedRow = base;
    // The row no longer equals the one in the baseline: 11 bytes against 10.
    changedRow.recoveryItems[0].size = 11;
    EXPECT_TRUE(resolve(snapshot, {changedRow}).goneItemIDs.empty());
    CleanupRecord otherVolume = base;
    // The id names the very volume the row was captured on, but going from no id to an id is still
    // a change to the receipt.
    otherVolume.volumeID = "ROOT-UUID";  // recorded without an id at capture
    EXPECT_TRUE(resolve(snapshot, {otherVolume}).goneItemIDs.empty());
    CleanupRecord otherReceipt = base;
    // Baselines are found by receipt id and item id together, so the same row under another
    // receipt has none.
    otherReceipt.id = uuid(kRecord2);
    EXPECT_TRUE(resolve(snapshot, {otherReceipt}).goneItemIDs.empty());

    // Kept for last, because the new inode of the Trash would spoil every check that follows.
    disk.replace(trash);  // the Trash was replaced
    EXPECT_TRUE(resolve(snapshot, {base}).goneItemIDs.empty());
}

TEST_F(ReconciliationTest, AFolderSwappedDuringTheLookSpoilsIt) {
    const auto id = disk.file(trash + "/x", 7, 10);
    const auto records = std::vector{receipt(kRecord1, {row(kA, trash + "/x", 10, FileSystemIdentity{7, id})})};
    // The second look at ".local" (the re-check at the end) sees another folder.
    int seen = 0;
    disk.beforeEntry = [&](const std::string& path) {
        // The counter moves only for this path, and the swap happens once, just before the second
        // look. The item itself still matches, so only the comparison of the two looks can reveal
        // it.
        if (path == "/home/ann/.local" && ++seen == 2) disk.replace(path);
    };
    EXPECT_TRUE(capture(records).entries.empty());
}

TEST_F(ReconciliationTest, AVolumeMountedElsewhereWithANewDeviceIsStillReconciled) {
    // Recorded at /media/ann/Old; now mounted at /media/ann/New on another device.
    disk.identities["/media/ann/New"] = "EXT-UUID";
    const auto id = disk.file("/media/ann/New/.Trash-" + std::to_string(TrashLocations::currentUserID()) + "/files/big.iso", 30, 4096);
    const std::string recorded =
        "/media/ann/Old/.Trash-" + std::to_string(TrashLocations::currentUserID()) + "/files/big.iso";
    // The receipt has device 12 and the disk reports 30, while the inode agrees. For a volume
    // found by its own id the device number may change between mounts, so this row is captured.
    auto records = std::vector{receipt(kRecord1, {row(kA, recorded, 4096, FileSystemIdentity{12, id})}, "EXT-UUID",
                                       "/media/ann/Old")};
    volumes.push_back(volume("EXT-UUID", "/media/ann/New", false));
    auto snapshot = capture(records);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_TRUE(snapshot.entries.begin()->second.sizeWasVerified);
    // The baseline keeps the root as the receipt recorded it, not the mount path where the volume
    // was found.
    EXPECT_EQ(snapshot.entries.begin()->second.recordedRoot, "/media/ann/Old");
    disk.remove("/media/ann/New/.Trash-" + std::to_string(TrashLocations::currentUserID()) + "/files/big.iso");
    auto resolution = resolve(snapshot, records);
    EXPECT_EQ(resolution.verifiedRemovalIDs, std::set<Uuid>{uuid(kA)});

    // The shared ".Trash/<uid>" form is found as well.
    const std::string shared = "/media/ann/New/.Trash/" + std::to_string(TrashLocations::currentUserID()) + "/files/y";
    const auto sharedID = disk.file(shared, 30, 1);
    auto sharedRecords = std::vector{receipt(kRecord2, {row(kB, "/media/ann/Old/.Trash/" +
                                                                     std::to_string(TrashLocations::currentUserID()) + "/files/y",
                                                                 5, FileSystemIdentity{30, sharedID})},
                                             "EXT-UUID", "/media/ann/Old")};
    auto sharedSnapshot = capture(sharedRecords);
    ASSERT_EQ(sharedSnapshot.entries.size(), 1u);
    EXPECT_FALSE(sharedSnapshot.entries.begin()->second.sizeWasVerified);  // 1 byte measured, 5 recorded
}

TEST_F(ReconciliationTest, StateAndTotalsRules) {
    const auto id = disk.file(trash + "/x", 7, 10);
    auto restored = receipt(kRecord1, {row(kA, trash + "/x", 10, FileSystemIdentity{7, id})});
    restored.recoveryState = RecoveryState::restored;
    // Adding the row's 10 bytes would pass the limit by 5, and the item count is already at it.
    // Both totals must stop at the maximum instead of overflowing.
    restored.permanentlyRemovedBytes = INT64_MAX - 5;
    restored.permanentlyRemovedItemCount = INT64_MAX;
    auto snapshot = capture({restored});
    disk.remove(trash + "/x");
    auto applied = R::apply(resolve(snapshot, {restored}), {restored}, test::date("2026-02-02T10:00:00Z"));
    // The last row is gone, which turns an available or partial receipt unavailable, but a
    // restored one keeps its state.
    EXPECT_EQ(applied[0].recoveryState, RecoveryState::restored);
    EXPECT_EQ(applied[0].permanentlyRemovedBytes, INT64_MAX);
    EXPECT_EQ(applied[0].permanentlyRemovedItemCount, INT64_MAX);

    // A receipt without gone rows comes back unchanged; so does an empty list.
    EXPECT_TRUE(R::apply(R::Resolution{}, {}, Date()).empty());
    auto untouched = R::apply(R::Resolution{}, {restored}, Date());
    EXPECT_EQ(untouched[0].recoveryItems.size(), 1u);
    EXPECT_FALSE(untouched[0].permanentlyRemovedAt);
}

TEST_F(ReconciliationTest, StoppingReturnsWhatWasGathered) {
    const auto first = disk.file(trash + "/a", 7, 10);
    const auto second = disk.file(trash + "/b", 7, 10);
    auto records = std::vector{receipt(kRecord1, {row(kA, trash + "/a", 10, FileSystemIdentity{7, first})}),
                               receipt(kRecord2, {row(kB, trash + "/b", 10, FileSystemIdentity{7, second})})};
    disk.beforeEntry = [&](const std::string& path) {
        if (path == trash + "/a") stop.request_stop();  // while looking at the first row
    };
    auto snapshot = capture(records);
    // The stop is requested during the look at the first row. That row is still finished and kept,
    // and the second is never begun.
    EXPECT_EQ(snapshot.entries.size(), 1u);
    disk.remove(trash + "/a");
    disk.remove(trash + "/b");
    // Without this, the hook would request a stop again on the new source during the last
    // `resolve`.
    disk.beforeEntry = nullptr;
    EXPECT_TRUE(resolve(snapshot, records).goneItemIDs.empty()) << "stopped before the first row";
    // A stop request cannot be withdrawn, so continuing takes a new source.
    stop = std::stop_source();
    // Both files are gone, but the second receipt has no baseline, so just one receipt has a gone
    // row.
    EXPECT_EQ(resolve(snapshot, records).goneItemIDs.size(), 1u);
}

TEST(ReconciliationLive, RealTrashOnTheStartupVolume) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const std::string rootID = StorageVolumeIdentity::current("/");
    // A fallback identity leaves every row in doubt, so nothing could be captured on such a
    // system.
    if (StorageVolumeIdentity::isFallback(rootID)) GTEST_SKIP() << "the root file system reports no identity";
    const std::vector<StorageVolume> volumes{volume(rootID, "/", true)};
    const std::string trash = TrashLocations::home().files();
    // The tree path and `trash` must name the same folder; this relies on the guard pointing the
    // data folder at "xdg/data" in the tree.
    const std::string file = tree.makeAllocatedFile("xdg/data/Trash/files/big.bin", 65536);
    tree.writeFile("xdg/data/Trash/files/folder/inner.txt", "x");
    const std::string folder = trash + "/folder";
    tree.writeFile("xdg/data/Trash/files/kept.txt", "k");
    const std::string kept = trash + "/kept.txt";

    auto identityOf = [](const std::string& path) {
        // The result is used without a check, so the path must exist when this is called.
        auto s = statNoFollow(path);
        return FileSystemIdentity{s->device, s->inode};
    };
    // The recorded sizes are read from the disk because the number of allocated blocks depends on
    // the file system. The folder's 4096 is arbitrary, as folders are not measured.
    auto records = std::vector{receipt(kRecord1, {row(kA, file, statNoFollow(file)->allocatedSize, identityOf(file)),
                                                  row(kB, folder, 4096, identityOf(folder)),
                                                  row(kC, kept, statNoFollow(kept)->allocatedSize, identityOf(kept))})};
    const auto probe = R::Probe::live();
    auto snapshot = R::capture(records, volumes, environment.home(), probe);
    ASSERT_EQ(snapshot.entries.size(), 3u);
    EXPECT_TRUE(snapshot.entries.at({uuid(kRecord1), uuid(kA)}).sizeWasVerified);
    EXPECT_FALSE(snapshot.entries.at({uuid(kRecord1), uuid(kB)}).sizeWasVerified);

    test::removeTree(file);
    test::removeTree(folder);
    auto resolution = R::resolve(snapshot, records, volumes, environment.home(), probe);
    // "kept.txt" was captured too but is still there, so it must not be named.
    EXPECT_EQ(resolution.goneItemIDs[uuid(kRecord1)], (std::set<Uuid>{uuid(kA), uuid(kB)}));
    EXPECT_EQ(resolution.verifiedRemovalIDs, std::set<Uuid>{uuid(kA)});

    // A device that changed under the startup volume's Trash is a doubt.
    test::FaultFs faults;
    // The receipt holds the real device number, so the overridden one no longer agrees with it.
    faults.overrideDevice(kept, 0xBEEF);
    EXPECT_FALSE(R::capture(records, volumes, environment.home(), probe).entries.count({uuid(kRecord1), uuid(kC)}));
}

TEST(ReconciliationLive, AnotherVolumeMayComeBackWithANewDeviceNumber) {
    test::TempTree tree;
    const std::string mount = tree.makeDir("New");
    const std::string uid = std::to_string(TrashLocations::currentUserID());
    const std::string item = tree.writeFile("New/.Trash-" + uid + "/files/photo.raw", "raw bytes");
    test::FakeVolumeInfoProvider volumesSeen;
    volumesSeen.identities[mount] = VolumeIdentityValues{std::string("EXT-UUID"), std::nullopt};
    const auto probe = R::Probe::live(volumesSeen);

    // Taken before the device is overridden. The recorded number is one more than the real one,
    // the inode is the real one, and the volume can be matched only by its id.
    const auto now = statNoFollow(item);
    auto records = std::vector{receipt(kRecord1,
                                       {row(kA, "/old/place/.Trash-" + uid + "/files/photo.raw", now->allocatedSize,
                                            FileSystemIdentity{now->device + 1, now->inode})},
                                       "EXT-UUID", "/old/place")};
    const std::vector<StorageVolume> volumes{volume("ROOT", "/", true), volume("EXT-UUID", mount, false)};
    test::FaultFs faults;
    faults.overrideDevice(mount, 0xBEEF);  // every entry of the volume reports its new device number
    // The home folder does not exist, which must not matter for an item on another volume.
    auto snapshot = R::capture(records, volumes, "/nonexistent-home", probe);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_TRUE(snapshot.entries.begin()->second.sizeWasVerified);
    // The baseline holds the device as seen at capture, not the outdated one from the receipt.
    EXPECT_EQ(snapshot.entries.begin()->second.trashIdentity.deviceID, 0xBEEFu);
    test::removeTree(item);
    EXPECT_EQ(R::resolve(snapshot, records, volumes, "/nonexistent-home", probe).verifiedRemovalIDs,
              std::set<Uuid>{uuid(kA)});
}

}  // namespace
}  // namespace dravik
