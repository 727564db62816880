// The volume and path checks that moving, restoring and removing share.
#include <gtest/gtest.h>

#include <cerrno>

#include "ExecutorFixtures.h"
#include "FakeVolumeInfoProvider.h"
#include "MountNamespace.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

using test::FaultFs;
using Checks = CleanupPathChecks;

// The error's sentence, or "" when the call succeeded.
template <class F>
std::string failureOf(F&& call) {
    // Turns either expected exception into text, so one EXPECT_EQ covers success and both kinds of
    // failure. Any other exception type passes through to the test.
    try {
        call();
        return "";
    } catch (const TessikError& e) {
        return e.errorDescription();
    } catch (const PosixError& e) {
        // The number is used rather than a message, so EACCES, which is 13 on Linux, reads as
        // "errno 13".
        return "errno " + std::to_string(e.errorNumber());
    }
}

// A plain text prefix is not enough: "/Volumes/AB/x" begins with "/Volumes/A" yet lies outside it.
// Repeated slashes, "." and a trailing slash make no difference, a path is not inside itself, and
// ".." cannot be used to claim a place under the ancestor.
TEST(CleanupPathChecks, IsDescendantComparesWholeComponents) {
    struct Case {
        const char* url;
        const char* ancestor;
        bool inside;
    };
    for (const Case& c : std::initializer_list<Case>{{"/Volumes/A/x", "/Volumes/A", true},
                                                     {"/Volumes/A", "/Volumes/A", false},
                                                     {"/Volumes/AB/x", "/Volumes/A", false},
                                                     {"/Volumes/A/x/", "/Volumes/A/", true},
                                                     {"/Volumes/A/./x", "/Volumes//A", true},
                                                     {"/Volumes/A/../B/x", "/Volumes/A", false},
                                                     {"/a", "/", true},
                                                     {"/", "/", false}})
        EXPECT_EQ(Checks::isDescendant(c.url, c.ancestor), c.inside) << c.url << " in " << c.ancestor;
}

// The old mount prefix is exchanged for the new one and the rest is kept, so "/Volumes/Old/a/b"
// becomes "/Volumes/New/a/b". A path that is outside the old mount point, equal to it, or climbs
// out through ".." is refused. The result is normalized even when both mount points are the same,
// and non-ASCII names come through unchanged.
TEST(CleanupPathChecks, RebasedMovesARecordedPathOntoTheNewMountPoint) {
    struct Case {
        const char* url;
        const char* from;
        const char* to;
        const char* result;  // nullptr: refused as unsafe
    };
    for (const Case& c : std::initializer_list<Case>{
             {"/Volumes/Old/a/b", "/Volumes/Old", "/Volumes/New", "/Volumes/New/a/b"},
             {"/Volumes/Old/a/./b/", "/Volumes/Old/", "/Volumes/Old", "/Volumes/Old/a/b"},
             {"/Volumes/Other/a", "/Volumes/Old", "/Volumes/New", nullptr},
             {"/Volumes/Old", "/Volumes/Old", "/Volumes/New", nullptr},
             {"/Volumes/Old/../etc/passwd", "/Volumes/Old", "/Volumes/New", nullptr},
             {"/media/ann/Stick/\u00e9t\u00e9", "/media/ann/Stick", "/run/media/ann/Stick",
              "/run/media/ann/Stick/\u00e9t\u00e9"}}) {
        if (c.result) {
            EXPECT_EQ(Checks::rebased(c.url, c.from, c.to), c.result) << c.url;
        } else {
            EXPECT_EQ(failureOf([&] { Checks::rebased(c.url, c.from, c.to); }), test::reason::unsafe) << c.url;
        }
    }
}

TEST(CleanupPathChecks, PathExistsAndRequireMissingTellAbsenceFromFailure) {
    test::TempTree tree;
    const std::string file = tree.writeFile("file", "x");
    EXPECT_TRUE(Checks::pathExists(file));
    // A dangling link still occupies its name, so the check has to look at the link itself and not
    // at its target.
    EXPECT_TRUE(Checks::pathExists(tree.symlink("nowhere", "dangling")));
    EXPECT_FALSE(Checks::pathExists(tree.path("missing")));
    EXPECT_EQ(failureOf([&] { Checks::requireMissing(file); }),
              "An item with the same name already exists at the original location.");
    EXPECT_EQ(failureOf([&] { Checks::requireMissing(tree.path("missing")); }), "");
    FaultFs faults;
    // A refused stat is not proof of absence. If it counted as missing, requireMissing would pass
    // a location that may already be occupied, so the error has to reach the caller.
    faults.fail(fault::Operation::stat, tree.path("hidden"), EACCES);
    EXPECT_EQ(failureOf([&] { Checks::pathExists(tree.path("hidden")); }), "errno " + std::to_string(EACCES));
    EXPECT_EQ(failureOf([&] { Checks::requireMissing(tree.path("hidden")); }), "errno " + std::to_string(EACCES));
}

// One row of the table below. The arrange step runs once the folders and the fault injector exist,
// so it can add links or faults before it returns the path.
struct WalkCase {
    const char* name;
    bool external;
    std::function<std::string(test::TempTree&, FaultFs&)> arrange;  // the path to validate
    std::string failure;                                  // "" when it passes
};

class ValidatedEntry : public ::testing::TestWithParam<WalkCase> {};

// Each row starts from the same tree, with one item inside the root and one beside it. The entry
// returned on success must describe the very object that an lstat of the path finds.
TEST_P(ValidatedEntry, WalksFromTheRootThroughRealFoldersOnItsDevice) {
    const WalkCase& c = GetParam();
    test::TempTree tree;
    const std::string root = tree.makeDir("root");
    tree.writeFile("root/a/b/item", "x");
    tree.writeFile("outside/item", "x");
    FaultFs faults;
    const std::string url = c.arrange(tree, faults);
    test::FakeVolumeInfoProvider volumes;
    Checks checks(root, c.external ? FileSystemScanScope::volume("Stick") : FileSystemScanScope::home(), volumes);
    // Only the current root is given; without a recorded mount point or volume ID, the outcome
    // depends on the walk and the scope.
    const RecoveryVolumeContext context{root, std::nullopt, std::nullopt};
    // The device is the root's real one, so a component that reports a different number counts as
    // another volume.
    const std::uint64_t device = statNoFollow(root)->device;
    PathEntry entry;
    EXPECT_EQ(failureOf([&] { entry = checks.validatedEntry(url, context, device); }), c.failure);
    // A refused path leaves the entry unassigned, so it is compared only for rows that pass.
    if (c.failure.empty()) {
        const auto status = statNoFollow(url);
        EXPECT_EQ(entry, (PathEntry{device, status->inode, status->type}));
    }
}

// Shared by the rows with a linked parent, a linked item and a foreign device: all three are
// refused with the same sentence.
const auto kNotAlone = test::reason::crossesLink;

// The same outside item passes for the home scope and is refused for an external volume, while the
// root itself is refused although it exists. A missing component surfaces as ENOENT, not as a
// sentence. The last argument turns the row name into the test name, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Executor, ValidatedEntry,
    ::testing::Values(
        WalkCase{"ItemInsideTheRoot", false, [](test::TempTree& t, FaultFs&) { return t.path("root/a/b/item"); }, ""},
        WalkCase{"FolderInsideTheRoot", true, [](test::TempTree& t, FaultFs&) { return t.path("root/a/./b/"); }, ""},
        WalkCase{"TheRootItself", false, [](test::TempTree& t, FaultFs&) { return t.path("root"); }, test::reason::unsafe},
        WalkCase{"ParentIsALinkBackInside", false,
                 [](test::TempTree& t, FaultFs&) {
                     // The link target is relative to the root folder, so the item reached is the
                     // genuine one inside the root. It is still refused, because a link was
                     // crossed on the way.
                     t.symlink("a/b", "root/shortcut");
                     return t.path("root/shortcut/item");
                 },
                 kNotAlone},
        WalkCase{"TheItemIsALink", false,
                 [](test::TempTree& t, FaultFs&) { return t.symlink("a/b/item", "root/a/link"); }, kNotAlone},
        WalkCase{"AComponentOnAnotherDevice", false,
                 [](test::TempTree& t, FaultFs& faults) {
                     // Only the reported device number changes and nothing is mounted, which lets
                     // this row run without privileges.
                     faults.overrideDevice(t.path("root/a/b"), 4242);
                     return t.path("root/a/b/item");
                 },
                 kNotAlone},
        WalkCase{"MissingOnTheWay", false, [](test::TempTree& t, FaultFs&) { return t.path("root/a/gone/item"); },
                 "errno " + std::to_string(ENOENT)},
        WalkCase{"OutsideTheHomeFolderWalksFromTheTop", false,
                 [](test::TempTree& t, FaultFs&) { return t.path("outside/item"); }, ""},
        WalkCase{"OutsideAnExternalVolume", true, [](test::TempTree& t, FaultFs&) { return t.path("outside/item"); },
                 test::reason::unsafe}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// The first identity value is used as it stands, the second gets a "volume:" prefix, and with
// neither the ID falls back to the mount point or, for the home scope, to a fixed name.
TEST(CleanupPathChecks, AVolumeWithoutIdentityIsKnownByItsMountPoint) {
    test::TempTree tree;
    const std::string root = tree.makeDir("Stick");
    test::FakeVolumeInfoProvider volumes;
    Checks external(root, FileSystemScanScope::volume("Stick"), volumes);
    EXPECT_EQ(external.currentVolumeID(), "home-volume:" + root);
    // The provider changes after the checks were built and the next call sees it, so the ID is
    // looked up on each call, not kept from construction.
    volumes.identities[root] = VolumeIdentityValues{std::nullopt, std::string("1234abcd")};
    EXPECT_EQ(external.currentVolumeID(), "volume:1234abcd");
    // The startup volume is asked for "/".
    Checks startup(root, FileSystemScanScope::home(), volumes);
    // The folder has an identity by now, yet the answer is the fallback, which shows that the home
    // scope does not ask about its own root.
    EXPECT_EQ(startup.currentVolumeID(), "startup-volume");
    volumes.identities["/"] = VolumeIdentityValues{std::string("ROOT-UUID"), std::nullopt};
    EXPECT_EQ(startup.currentVolumeID(), "ROOT-UUID");
}

// An external volume needs a record whose ID matches the mounted volume and whose old mount point
// is an absolute path below "/". The context then pairs today's root with the recorded one,
// normalized: "/media/ann/Stick/" loses its last slash.
TEST(CleanupPathChecks, RecoveryContextConfirmsTheRecordedVolume) {
    test::TempTree tree;
    const std::string root = tree.makeDir("Stick");
    test::FakeVolumeInfoProvider volumes;
    volumes.identities[root] = VolumeIdentityValues{std::string("STICK-UUID"), std::nullopt};
    Checks external(root, FileSystemScanScope::volume("Stick"), volumes);
    Checks startup(tree.root(), FileSystemScanScope::home(), volumes);

    CleanupRecord record;
    record.volumeID = "STICK-UUID";
    record.volumeRootPath = "/media/ann/Stick/";
    EXPECT_EQ(external.recoveryContext(&record),
              (RecoveryVolumeContext{root, std::string("/media/ann/Stick"), std::string("STICK-UUID")}));

    // Each row spoils one field of an otherwise valid record, so the sentence can be traced to
    // that field.
    struct Refusal {
        const char* what;
        std::function<void(CleanupRecord&)> change;
        std::string reason;
    };
    for (const Refusal& r : std::initializer_list<Refusal>{
             {"another volume", [](CleanupRecord& c) { c.volumeID = "OTHER"; },
              "The connected volume is not the one recorded for this cleanup."},
             {"no volume id", [](CleanupRecord& c) { c.volumeID.reset(); },
              "This recovery record cannot verify the external volume, so Dravik left it alone."},
             {"no mount location", [](CleanupRecord& c) { c.volumeRootPath.reset(); },
              "This recovery record cannot verify the volume's previous mount location."},
             {"the top folder", [](CleanupRecord& c) { c.volumeRootPath = "/"; },
              "This recovery record cannot verify the volume's previous mount location."},
             {"a relative mount location", [](CleanupRecord& c) { c.volumeRootPath = "media/Stick"; },
              "This recovery record cannot verify the volume's previous mount location."}}) {
        // Working on a copy keeps one row's damage out of the next.
        CleanupRecord changed = record;
        r.change(changed);
        EXPECT_EQ(failureOf([&] { external.recoveryContext(&changed); }), r.reason) << r.what;
    }
    EXPECT_EQ(failureOf([&] { external.recoveryContext(nullptr); }),
              "This external-volume recovery needs its original cleanup record, so Dravik left it alone.");

    // The startup volume: a receipt without an id goes on unmatched.
    CleanupRecord old;
    EXPECT_EQ(startup.recoveryContext(&old), (RecoveryVolumeContext{tree.root(), std::nullopt, std::nullopt}));
    // The home scope accepts even a null record, which the external scope has just refused.
    EXPECT_EQ(startup.recoveryContext(nullptr), (RecoveryVolumeContext{tree.root(), std::nullopt, std::nullopt}));

    // A matched volume must still be the one at the root when asked again.
    EXPECT_EQ(failureOf([&] { external.rootEntry(std::string("OTHER")); }),
              "The original volume is no longer mounted at this location.");
    // The link leads to a real folder and no ID is asked for, so the refusal comes from the root
    // being a link.
    tree.symlink(root, "StickLink");
    Checks linked(tree.path("StickLink"), FileSystemScanScope::volume("Stick"), volumes);
    EXPECT_EQ(failureOf([&] { linked.rootEntry(std::nullopt); }), test::reason::unsafe);
}

// The starting item must itself be on the given device and must not be a link, whereas links
// further down are skipped. A single file is a valid tree.
TEST(CleanupPathChecks, ATreeStaysOnOneDeviceUnlessAVolumeIsMountedInside) {
    test::TempTree tree;
    tree.writeFile("item/a/b.txt", "b");
    tree.symlink("/proc", "item/link-to-another-volume");  // links are passed over
    const std::string item = tree.path("item");
    const std::uint64_t device = statNoFollow(item)->device;
    EXPECT_EQ(failureOf([&] { Checks::treeStaysOnDevice(item, device); }), "");
    EXPECT_EQ(failureOf([&] { Checks::treeStaysOnDevice(tree.path("item/a/b.txt"), device); }), "");
    // One more than the real number is certain to differ, so the mismatch shows at the item
    // itself.
    EXPECT_EQ(failureOf([&] { Checks::treeStaysOnDevice(item, device + 1); }), test::reason::unsafe);
    EXPECT_EQ(failureOf([&] { Checks::treeStaysOnDevice(tree.path("item/link-to-another-volume"), device); }),
              test::reason::unsafe);
    std::stop_source stop;
    // The stop is requested before the call, so the walk has to notice it without any outside
    // timing.
    stop.request_stop();
    EXPECT_THROW(Checks::treeStaysOnDevice(item, device, stop.get_token()), CancellationError);
    {
        // The block limits the fault to this check. Failing to open the top item gives a sentence
        // of its own, while the next block shows a nested folder passing on its errno.
        FaultFs faults;
        faults.fail(fault::Operation::open, item, EACCES);
        EXPECT_EQ(failureOf([&] { Checks::treeStaysOnDevice(item, device); }),
                  "Dravik could not verify this recovery item safely.");
    }
    {
        FaultFs faults;
        faults.fail(fault::Operation::open, tree.path("item/a"), EACCES);
        EXPECT_EQ(failureOf([&] { Checks::treeStaysOnDevice(item, device); }), "errno " + std::to_string(EACCES));
    }

    // The mount point is created only now, as a plain folder on the same device, and becomes
    // foreign once a tmpfs covers it.
    const std::string point = tree.makeDir("item/mnt");
    // The result comes back as a number: 0 for the expected sentence, 3 when the walk accepted the
    // mount, 4 for a different sentence.
    int code = test::runInMountNamespace([&] {
        if (!test::mountTmpfs(point)) return test::kNamespaceRefused;
        try {
            Checks::treeStaysOnDevice(item, device);
            return 3;
        } catch (const TessikError& e) {
            return e.errorDescription() ==
                           "The recovery item contains another mounted volume, so Dravik left it alone."
                       ? 0
                       : 4;
        }
    });
    // Skipping leaves the test here, so a refused namespace is not mistaken for a failed check;
    // the expectations above have already run.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

// The time comes from the modification time of the matching .trashinfo file, not from the trashed
// item.
TEST(CleanupPathChecks, ArrivalTimeIsWhenTheTrashRecordWasWritten) {
    test::CacheHome home;
    const std::string cache = home.makeCache("c");
    const auto landed = TrashService::system().trashItem(cache, std::nullopt);
    // The landing path is dereferenced below, so the test must stop here if there is none.
    ASSERT_TRUE(landed);
    const auto record = statNoFollow(home.trash.info() + "/c.trashinfo");
    // Seconds and nanoseconds join into one fractional value: 10 s and 500000000 ns make 10.5.
    EXPECT_EQ(Checks::arrivalTime(*landed), record->modifiedTime.seconds + record->modifiedTime.nanoseconds / 1e9);
    EXPECT_EQ(Checks::arrivalTime(home.trash.files() + "/missing"), std::nullopt);
    // A folder that exists but lies outside the Trash has no arrival time, just like a name in the
    // Trash without a record.
    EXPECT_EQ(Checks::arrivalTime(home.makeCache("d")), std::nullopt);
}

}  // namespace
}  // namespace dravik
