/*
 * Checks how mounted volumes are found, described, named, identified, deduplicated and sorted. A
 * fake provider supplies the mount table, reported values, file-system sizes, identities and
 * writability separately, so a test can withhold one source and see which fallback takes over. The
 * mount table decides which paths are considered, the reported values may still exclude one, and
 * the resulting volumes are reduced to one per id and put in order. The last tests run against the
 * real system, one of them inside a private mount namespace.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>

#include "FakeVolumeInfoProvider.h"
#include "MountNamespace.h"
#include "cleanup/StorageVolumeCatalog.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/FinderOrder.h"

namespace dravik {
namespace {

using test::FakeVolumeInfoProvider;

// Describes a volume that passes every filter, so a test needs to change only the value it is
// about.
VolumeResourceValues external(std::string name, std::string uuid) {
    VolumeResourceValues v;
    v.name = std::move(name);
    v.uuid = std::move(uuid);
    v.totalCapacity = 1000;
    v.availableCapacity = 400;
    v.isInternal = false;
    v.isReadOnly = false;
    v.isLocal = true;
    v.isBrowsable = true;
    return v;
}

std::vector<std::string> mountPaths(const std::vector<StorageVolume>& volumes) {
    std::vector<std::string> out;
    for (const auto& v : volumes) out.push_back(v.mountPath);
    return out;
}

StorageVolume volume(std::string id, std::string name, std::string mountPath, bool startup = false,
                     bool connected = true) {
    StorageVolume v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.mountPath = std::move(mountPath);
    v.isStartup = startup;
    v.isConnected = connected;
    return v;
}

TEST(VolumeCatalog, ListsOnlyLocalBrowsableMountsUnderTheVolumeRoots) {
    FakeVolumeInfoProvider fake;
    fake.mount("/");
    fake.mount("/proc", "proc");
    fake.mount("/home");                                    // outside the volume roots
    fake.mount("/media/ann/Stick", "exfat");
    fake.mount("/media/ann/NAS", "nfs4");                   // a network share
    // `mount` returns the new table row by reference, so further details can be set on it
    // directly.
    fake.mount("/media/ann/Image", "ext4").userOptions = "x-gvfs-hide";
    fake.mount("/mnt/bound", "ext4", "/srv/data");          // a bind mount of a subtree
    fake.mount("/run/media/ann/Data 2/", "btrfs");
    // The trailing slash of "/run/media/ann/Data 2/" is dropped, while the space within the name
    // stays.
    EXPECT_EQ(StorageVolumeCatalog::inspectableMountURLs(fake),
              (std::vector<std::string>{"/", "/media/ann/Stick", "/run/media/ann/Data 2"}));

    // An unreadable table gives an empty list here, without even "/". `mountedVolumes` adds the
    // startup volume on its own, as the next test shows.
    fake.table.reset();
    EXPECT_TRUE(StorageVolumeCatalog::inspectableMountURLs(fake).empty());
}

TEST(VolumeCatalog, StartupVolumeIsAlwaysListedWithFallbackValues) {
    FakeVolumeInfoProvider fake;
    fake.table.reset();  // the mount table cannot be read
    // The total is 100 × 4096 = 409600. The available space comes from the 30 available blocks, 30
    // × 4096 = 122880, not from the 40 free ones.
    fake.spaces["/"] = VolumeSpace{.blocks = 100, .availableBlocks = 30, .freeBlocks = 40, .blockSize = 4096};
    // There is no UUID, only the second identifier, which becomes the id with "volume:" in front
    // of it.
    fake.identities["/"] = VolumeIdentityValues{std::nullopt, std::string("00ab")};
    fake.writable = {"/"};

    auto volumes = StorageVolumeCatalog::mountedVolumes(fake);
    ASSERT_EQ(volumes.size(), 1u);
    const StorageVolume& v = volumes[0];
    EXPECT_EQ(v.id, "volume:00ab");
    EXPECT_EQ(v.name, "Computer");
    EXPECT_EQ(v.mountPath, "/");
    EXPECT_EQ(v.total, 409600);
    EXPECT_EQ(v.available, 122880);
    EXPECT_TRUE(v.isStartup && v.isInternal && v.isWritable && v.isConnected);
    EXPECT_FALSE(v.isRemovable || v.isEjectable);
}

TEST(VolumeCatalog, FlagsCapacityAndNamesFollowTheReportedValues) {
    FakeVolumeInfoProvider fake;
    fake.mount("/");
    VolumeResourceValues root;
    root.uuid = "ROOT-UUID";
    root.totalCapacity = 500;
    // Available space is capped at the capacity, so 900 of 500 is reported as 500.
    root.availableCapacity = 900;  // more than the capacity
    fake.values["/"] = root;
    fake.writable = {"/"};

    // The rows below are filled in by position, so the order of these fields matters: first what
    // the provider reports, then what the volume must show.
    struct Case {
        const char* path;
        std::optional<bool> internal, ejectable, removable, readOnly;
        std::optional<std::int64_t> total, available;
        bool wantInternal, wantEjectable, wantRemovable, wantWritable;
        std::int64_t wantTotal, wantAvailable;
    };
    const Case cases[] = {
        // not internal, no ejectable value: ejectable
        {"/media/a", false, std::nullopt, std::nullopt, false, 1000, 400, false, true, false, true, 1000, 400},
        // internal, no ejectable value: not ejectable; no read-only value: asks for writability (not writable)
        {"/media/b", true, std::nullopt, true, std::nullopt, 1000, 400, true, false, true, false, 1000, 400},
        // no internal value: a path other than "/" counts as not internal
        {"/media/c", std::nullopt, std::nullopt, std::nullopt, true, 0, 50, false, true, false, false, 0, 0},
        // negative figures are raised to 0
        {"/media/d", true, true, false, false, -5, -5, true, true, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        fake.mount(c.path);
        VolumeResourceValues v;
        // Each volume needs its own id, because volumes that share one are merged.
        v.uuid = std::string("uuid-") + c.path;
        v.isInternal = c.internal;
        v.isEjectable = c.ejectable;
        v.isRemovable = c.removable;
        v.isReadOnly = c.readOnly;
        v.totalCapacity = c.total;
        v.availableCapacity = c.available;
        fake.values[c.path] = v;
    }
    // Without available capacity the file-system figures count.
    fake.mount("/media/e");
    VolumeResourceValues e;
    e.uuid = "uuid-e";
    e.name = "  \n";  // blank: the mount folder's name
    e.totalCapacity = 10'000'000;
    fake.values["/media/e"] = e;
    // The total still comes from the reported values; only the missing available figure is worked
    // out here, as 3 × 1000 = 3000.
    fake.spaces["/media/e"] = VolumeSpace{.blocks = 10, .availableBlocks = 3, .freeBlocks = 3, .blockSize = 1000};

    auto volumes = StorageVolumeCatalog::mountedVolumes(fake);
    // The startup volume, the four cases and "/media/e".
    ASSERT_EQ(volumes.size(), 6u);
    EXPECT_EQ(volumes[0].mountPath, "/");
    EXPECT_EQ(volumes[0].total, 500);
    EXPECT_EQ(volumes[0].available, 500);
    // No internal value was reported for it, and "/" counts as internal in that case.
    EXPECT_TRUE(volumes[0].isInternal);
    EXPECT_FALSE(volumes[0].isEjectable);
    for (const auto& c : cases) {
        // Looked up by path, because the result is sorted and does not follow the order of the
        // cases.
        auto it = std::find_if(volumes.begin(), volumes.end(), [&](const StorageVolume& v) { return v.mountPath == c.path; });
        ASSERT_NE(it, volumes.end()) << c.path;
        EXPECT_EQ(it->isInternal, c.wantInternal) << c.path;
        EXPECT_EQ(it->isEjectable, c.wantEjectable) << c.path;
        EXPECT_EQ(it->isRemovable, c.wantRemovable) << c.path;
        // For "/media/b" nothing says whether it is read-only, so the provider's writable set
        // decides, and that set holds only "/".
        EXPECT_EQ(it->isWritable, c.wantWritable) << c.path;
        EXPECT_EQ(it->total, c.wantTotal) << c.path;
        // For "/media/c" the 50 available bytes exceed a total of 0, so 0 is expected.
        EXPECT_EQ(it->available, c.wantAvailable) << c.path;
    }
    auto eVolume = std::find_if(volumes.begin(), volumes.end(), [](const StorageVolume& v) { return v.mountPath == "/media/e"; });
    EXPECT_EQ(eVolume->available, 3000);
}

// Each volume is named as the file managers of Linux desktops name it, and
// mounts that hold no disk of the person's are never offered.
TEST(VolumeCatalog, NamesVolumesAsTheDesktopDoesAndOffersNoPseudoFileSystem) {
    FakeVolumeInfoProvider fake;
    struct Case {
        const char* what;
        const char* path;
        const char* type;
        const char* source;
        std::optional<std::string> label;
        std::int64_t total;
        const char* name;  // nullptr: not offered
    };
    const std::string longLabel(300, 'x');
    // Sizes in names use decimal units, so 2'000'000'000'000 bytes read as 2 TB. A line break of
    // two characters becomes a single space, and a byte that is not valid UTF-8 becomes the
    // replacement character U+FFFD, written out here as its three bytes.
    const Case cases[] = {
        {"startup without a label", "/", "ext4", "/dev/nvme0n1p2", std::nullopt, 500'000'000'000, "Computer"},
        {"labelled USB stick", "/media/ann/STICK", "vfat", "/dev/sdb1", "STICK", 16'000'000'000, "STICK"},
        {"second drive without a label", "/media/ann/0b2c-77", "ext4", "/dev/sdc1", std::nullopt, 2'000'000'000'000,
         "2 TB Volume (sdc1)"},
        {"blank label", "/mnt/blank", "xfs", "/dev/sdd1", "  \n\t", 250'000'000'000, "250 GB Volume (sdd1)"},
        {"label with line breaks", "/mnt/lines", "ext4", "/dev/sde1", "Back\nup\r\nDisk", 1'000, "Back up Disk"},
        {"300-character label", "/mnt/long", "ext4", "/dev/sdf1", longLabel, 1'000, nullptr},
        {"invalid UTF-8 label", "/mnt/bad", "exfat", "/dev/sdg1", std::string("Caf\xe9 Disk"), 1'000,
         "Caf\xEF\xBF\xBD Disk"},
        {"no label, no size, a device", "/mnt/nosize", "ext4", "/dev/sdh1", std::nullopt, 0, "sdh1"},
        {"tmpfs", "/mnt/scratch", "tmpfs", "tmpfs", "scratch", 4'096, nullptr},
        {"overlay", "/mnt/layer", "overlay", "overlay", std::nullopt, 1'000, nullptr},
        {"snap", "/media/ann/snap", "squashfs", "/dev/loop4", std::nullopt, 1'000, nullptr},
        {"gvfs", "/run/media/ann/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse", std::nullopt, 1'000, nullptr},
        {"document portal", "/run/media/ann/doc", "fuse.portal", "portal", std::nullopt, 1'000, nullptr},
    };
    for (const auto& c : cases) {
        fake.mount(c.path, c.type).source = c.source;
        // The reported values would let even the pseudo file systems through, being local and
        // browsable, so it is their row in the mount table that must keep them out.
        VolumeResourceValues v = external("", std::string("uuid-") + c.path);
        v.name = c.label;
        v.totalCapacity = c.total;
        fake.values[c.path] = v;
    }
    const auto volumes = StorageVolumeCatalog::mountedVolumes(fake);
    for (const auto& c : cases) {
        auto it = std::find_if(volumes.begin(), volumes.end(), [&](const StorageVolume& v) { return v.mountPath == c.path; });
        // Has to be tested first: this case also has a null name, but it is offered under a
        // shortened one.
        if (c.label == longLabel) {
            ASSERT_NE(it, volumes.end()) << c.what;
            // 63 characters of the label and the ellipsis make 64 in all.
            EXPECT_EQ(it->name, std::string(63, 'x') + "…") << c.what;
        } else if (c.name == nullptr) {
            EXPECT_EQ(it, volumes.end()) << c.what << " is offered as a disk";
        } else {
            ASSERT_NE(it, volumes.end()) << c.what;
            EXPECT_EQ(it->name, c.name) << c.what;
        }
    }
    EXPECT_EQ(volumes[0].name, "Computer");
}

TEST(VolumeCatalog, TwoDisksOfOneLabelAreToldApartBySizeAndDevice) {
    FakeVolumeInfoProvider fake;
    fake.mount("/");
    fake.values["/"] = external("fedora", "ROOT");
    fake.mount("/media/ann/Backup").source = "/dev/sdb1";
    fake.values["/media/ann/Backup"] = external("Backup", "B1");
    fake.values["/media/ann/Backup"].totalCapacity = 64'000'000'000;
    fake.mount("/media/ann/Backup1").source = "/dev/sdc1";
    fake.values["/media/ann/Backup1"] = external("Backup", "B2");
    fake.values["/media/ann/Backup1"].totalCapacity = 1'000'000'000'000;
    std::vector<std::string> names;
    for (const auto& v : StorageVolumeCatalog::mountedVolumes(fake)) names.push_back(v.name);
    // The added text takes part in the sorting: 1 comes before 64, although the mount path of the
    // 64 GB disk would sort first. "fedora" leads as the startup volume and, being unique, gets no
    // addition.
    EXPECT_EQ(names, (std::vector<std::string>{"fedora", "Backup (1 TB, sdc1)", "Backup (64 GB, sdb1)"}));
}

TEST(VolumeCatalog, ValuesMayStillExcludeAMount) {
    FakeVolumeInfoProvider fake;
    fake.mount("/");
    fake.mount("/media/share");
    fake.mount("/media/hidden");
    fake.mount("/media/unreadable");
    auto share = external("Share", "S");
    share.isLocal = false;
    auto hidden = external("Hidden", "H");
    hidden.isBrowsable = false;
    fake.values["/media/share"] = share;
    fake.values["/media/hidden"] = hidden;
    auto volumes = StorageVolumeCatalog::mountedVolumes(fake);
    // "/media/unreadable" is in the table but has no reported values, which is enough to leave it
    // out. "/" has none either and is listed all the same.
    EXPECT_EQ(mountPaths(volumes), std::vector<std::string>{"/"});
}

TEST(VolumeCatalog, IdentifiersAndTheirFallbacks) {
    FakeVolumeInfoProvider fake;
    fake.mount("/");
    fake.mount("/media/Stick");
    fake.mount("/media/Trimmed");
    fake.mount("/media/ById");
    // Values are reported but hold no identifier. The startup volume then gets a fixed id, and the
    // other mount gets one made from its path.
    fake.values["/"] = VolumeResourceValues{};
    fake.values["/media/Stick"] = VolumeResourceValues{};
    auto trimmed = external("Trimmed", "ABCD-1234\n");
    fake.values["/media/Trimmed"] = trimmed;
    // A blank UUID counts as none, so the volume identifier "77" is used in its place.
    auto byID = external("ById", "   ");
    byID.volumeIdentifier = "77";
    fake.values["/media/ById"] = byID;
    fake.identities["/media/Trimmed"] = VolumeIdentityValues{std::string("ABCD-1234\n"), std::nullopt};

    auto volumes = StorageVolumeCatalog::mountedVolumes(fake);
    auto idOf = [&](const std::string& path) {
        for (const auto& v : volumes)
            if (v.mountPath == path) return v.id;
        // A path that is not listed gives a text no id equals, so the comparison fails with a
        // readable message.
        return std::string("<missing>");
    };
    EXPECT_EQ(idOf("/"), "startup-volume");
    EXPECT_EQ(idOf("/media/Stick"), "home-volume:/media/Stick");
    EXPECT_EQ(idOf("/media/Trimmed"), "ABCD-1234");
    EXPECT_EQ(idOf("/media/ById"), "volume:77");

    // `current` reads the provider's identities rather than the reported values, and its answers
    // differ from the catalog's ids: the fallback carries no path, and the line break after the
    // UUID is not trimmed.
    EXPECT_EQ(StorageVolumeIdentity::current("/", fake), "startup-volume");
    EXPECT_EQ(StorageVolumeIdentity::current("/media/Stick", fake), "home-volume");
    EXPECT_EQ(StorageVolumeIdentity::current("/media/Trimmed", fake), "ABCD-1234\n");
    EXPECT_TRUE(StorageVolumeIdentity::isFallback("home-volume:/media/Stick"));
    EXPECT_TRUE(StorageVolumeIdentity::isFallback("startup-volume"));
    // Starting with the same letters is not enough; a fallback is the exact word or the word
    // followed by a colon and a path.
    EXPECT_FALSE(StorageVolumeIdentity::isFallback("home-volumes"));
    EXPECT_FALSE(StorageVolumeIdentity::isFallback("volume:77"));
}

TEST(VolumeCatalog, DeduplicationKeepsTheBestCopyOfEachVolume) {
    // The same disk seen twice: the mount path that sorts first wins.
    auto kept = StorageVolumeCatalog::deduplicatedAndSorted(
        {volume("U", "Data", "/media/Data 1"), volume("U", "Data", "/media/Data")});
    EXPECT_EQ(mountPaths(kept), std::vector<std::string>{"/media/Data"});

    // A connected copy beats a remembered one; the startup volume beats both.
    kept = StorageVolumeCatalog::deduplicatedAndSorted(
        {volume("U", "Backup", "/media/A", false, false), volume("U", "Backup", "/media/Z")});
    ASSERT_EQ(kept.size(), 1u);
    // The remembered copy at "/media/A" would win by path, so being connected has to rank above
    // the path.
    EXPECT_TRUE(kept[0].isConnected);
    // The startup copy is not connected and the other one is, which shows that being the startup
    // volume ranks higher still.
    kept = StorageVolumeCatalog::deduplicatedAndSorted(
        {volume("U", "X", "/media/A"), volume("U", "Root", "/", true, false)});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].isStartup);
    // A later copy that is worse in the first rule that differs does not win.
    kept = StorageVolumeCatalog::deduplicatedAndSorted(
        {volume("U", "Root", "/", true, false), volume("U", "X", "/media/A", false, true)});
    // The same kinds of copies in reverse order: the result depends on the rules and not on which
    // copy comes first.
    EXPECT_TRUE(kept[0].isStartup);
}

TEST(VolumeCatalog, OrderIsStartupThenNamesByValueThenMountPaths) {
    auto kept = StorageVolumeCatalog::deduplicatedAndSorted({
        volume("1", "Disk 10", "/media/d10"),
        volume("2", "Backup", "/media/b2"),
        volume("3", "Disk 2", "/media/d2"),
        volume("4", "Zed", "/", true),
        volume("5", "Backup", "/media/b1"),
        volume("6", "apple", "/media/a"),
    });
    // "apple" precedes "Backup" because case does not decide, the two "Backup" volumes are ordered
    // by mount path, and "Disk 2" precedes "Disk 10" because digits are compared as numbers. "Zed"
    // is first only as the startup volume.
    EXPECT_EQ(mountPaths(kept),
              (std::vector<std::string>{"/", "/media/a", "/media/b1", "/media/b2", "/media/d2", "/media/d10"}));
    EXPECT_TRUE(localizedStandardLess("Disk 9", "Disk 10"));
    EXPECT_FALSE(localizedStandardLess("Disk 10", "Disk 9"));
}

TEST(VolumeCatalog, MenuLabels) {
    StorageVolume backup = volume("B", "Backup", "/media/ann/Backup");
    EXPECT_EQ(backup.menuLabel(false), "Backup — External");
    // With `true` the label also names the place: the last part of the mount path, here the same
    // as the volume's name.
    EXPECT_EQ(backup.menuLabel(true), "Backup — External · Backup");
    StorageVolume second = volume("C", "Backup", "/media/ann/Backup 1/");
    // The slash at the end is ignored; otherwise the last part would be empty.
    EXPECT_EQ(second.menuLabel(true), "Backup — External · Backup 1");
    backup.isConnected = false;
    backup.isInternal = true;
    // The missing connection hides the kind of volume, even though it is now marked as internal.
    EXPECT_EQ(backup.menuLabel(false), "Backup — Not connected");
    StorageVolume root = volume("R", "Computer", "/", true);
    EXPECT_EQ(root.menuLabel(false), "Computer — Startup");
    // "/" has no last part, so the path itself is shown.
    EXPECT_EQ(root.menuLabel(true), "Computer — Startup · /");
    StorageVolume internal = volume("I", "Work", "/mnt/work");
    internal.isInternal = true;
    EXPECT_EQ(internal.menuLabel(false), "Work — Internal");
}

TEST(VolumeCatalog, TheRealSystemListsTheStartupVolumeFirst) {
    auto volumes = StorageVolumeCatalog::mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_TRUE(volumes[0].isStartup);
    EXPECT_EQ(volumes[0].mountPath, "/");
    // Holds with a fallback as well, since both sides give "startup-volume" when the system
    // reports no identifier.
    EXPECT_EQ(volumes[0].id, StorageVolumeIdentity::current("/"));
    EXPECT_GT(volumes[0].total, 0);
    EXPECT_LE(volumes[0].available, volumes[0].total);
    for (const auto& v : volumes) EXPECT_TRUE(v.isConnected);
}

TEST(VolumeCatalog, AMemoryFileSystemOrABindOfASubtreeUnderTheVolumeRootsIsNotADisk) {
    // Everything happens inside a private mount namespace, under a tmpfs laid
    // over /mnt there; the machine's own /mnt is not touched.
    int code = test::runInMountNamespace([] {
        // A refused mount says nothing about the catalog, so this code leads to a skip and not to
        // a failure.
        if (!test::mountTmpfs("/mnt")) return test::kNamespaceRefused;
        ::mkdir("/mnt/Test Disk 2", 0755);
        ::mkdir("/mnt/Bound", 0755);
        // Each step returns a code of its own, so the number in the failed comparison tells which
        // one went wrong.
        if (!test::mountTmpfs("/mnt/Test Disk 2")) return 3;
        ::mkdir("/mnt/Test Disk 2/sub", 0755);
        // Binding a subfolder gives a mount whose root lies inside another file system, the real
        // counterpart of the "/srv/data" row in the first test.
        if (::mount("/mnt/Test Disk 2/sub", "/mnt/Bound", nullptr, MS_BIND, nullptr) != 0) return 4;
        auto volumes = StorageVolumeCatalog::mountedVolumes();
        // The startup volume must still be listed, so that an empty result cannot pass for correct
        // filtering.
        if (volumes.empty() || !volumes[0].isStartup) return 5;
        for (const auto& v : volumes)
            if (v.mountPath == "/mnt/Bound" || v.mountPath == "/mnt" || v.mountPath == "/mnt/Test Disk 2") return 6;
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace dravik
