// Old installers, the Trash, leftovers of removed apps and large personal files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "FaultFs.h"
#include "MountNamespace.h"
#include "FixtureHome.h"
#include "ScanJobTesting.h"
#include "core/ScanCategoryJob.h"
#include "core/SharedFormatters.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::FaultFs;
using namespace test::scanning;

// Sorts a copy of the names so a test can compare against a fixed list when the order of results
// isn't what it checks. The order is by byte, so expected lists must put capitals before small
// letters.
std::vector<std::string> sortedNames(const std::vector<ScanCandidate>& candidates) {
    auto out = test::names(candidates);
    std::sort(out.begin(), out.end());
    return out;
}

// Each row builds its own home with a single 1 KiB file in Downloads, so a result can only come
// from that row's name, age, profile and exclusions. The tiny size shows that installers have no
// minimum size.
TEST(InstallerJob, OffersOldInstallerFilesOfAnySize) {
    struct Case {
        const char* name;
        double daysOld;
        FileSystemScanProfile profile;
        std::vector<std::string> excludedExtensions;
        bool offered;
    };
    // The upper-case DMG rows show that the extension is matched in any letter case, also against
    // the lower-case exclusion "dmg". Sixty days lies between the two limits: too recent for
    // standard (90), old enough for aggressive (30). A zip and a hidden package are refused even
    // at 300 days.
    for (const auto& c : std::vector<Case>{{"Setup.DMG", 100, standard, {}, true},
                                           {"Setup.DMG", 60, standard, {}, false},
                                           {"Setup.DMG", 60, aggressive, {}, true},
                                           {"Setup.DMG", 90, standard, {}, false},  // the cutoff itself
                                           {"Setup.DMG", 100, standard, {"dmg"}, false},
                                           {"disk.iso", 100, standard, {}, true},
                                           {"archive.zip", 300, aggressive, {}, false},
                                           {".hidden.pkg", 300, standard, {}, false}}) {
        FixtureHome home;
        home.file(std::string("Downloads/") + c.name, 1024, c.daysOld);
        std::vector<ScanIssue> issues;
        // The callback edits the job's context. It has to take effect before the walk, or the row
        // that excludes "dmg" would still find its file.
        auto found = scanned(home, ScanCategory::installers, c.profile, issues, [&](ScanCategoryJob& job) {
            job.context.excludedFileExtensions = {c.excludedExtensions.begin(), c.excludedExtensions.end()};
        });
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.daysOld));
        EXPECT_TRUE(issues.empty());
        // ASSERT rather than EXPECT, because front() on an empty vector below would be undefined
        // behaviour.
        ASSERT_EQ(found.size(), c.offered ? 1u : 0u);
        if (!c.offered) continue;
        const ScanCandidate& item = found.front();
        EXPECT_EQ(item.category, ScanCategory::installers);
        EXPECT_EQ(item.safety, SafetyLevel::safe);
        EXPECT_EQ(test::labels(item), (std::vector<std::string>{"Installer type", "Age", "Size", "Recovery"}));
        EXPECT_EQ(test::evidence(item, "Installer type"), std::string(c.name) == "disk.iso" ? "ISO" : "DMG");
        // The reason quotes the profile's limit, not the file's real age: the 60-day file found by
        // the aggressive scan says "at least 30 days".
        const int days = c.profile == standard ? 90 : 30;
        EXPECT_EQ(item.reason, "This recognized installer package has not changed for at least " +
                                   std::to_string(days) +
                                   " days. Removing the downloaded package does not uninstall the app.");
    }
}

// The limit is 1,048,576 allocated bytes and is inclusive. The item one byte short is 900 days
// old, which shows that age doesn't make up for size here.
TEST(TrashJob, ShowsTrashedItemsOfAMegabyteOrMoreAsProtected) {
    FixtureHome home;
    const std::string exact = home.trashItem("exact", 4096, 0);
    const std::string under = home.trashItem("under", 4096, 900);
    // Neither of these may appear: the first has no content to reach the limit, and x isn't put in
    // the Trash.
    home.trashItem("folder", 0, 0);
    home.file("x", 0, 0);
    FaultFs faults;
    // Only the reported allocated size is changed; the file itself keeps its 4096 bytes. This
    // allows a test on the exact byte of the limit, which real files can't give because they are
    // allocated in whole blocks.
    faults.changeStatus(exact, [](FileStatus& s) { s.allocatedSize = 1'048'576; });
    faults.changeStatus(under, [](FileStatus& s) { s.allocatedSize = 1'048'575; });

    std::vector<ScanIssue> issues;
    auto found = scanned(home, ScanCategory::trash, standard, issues);
    ASSERT_EQ(test::names(found), std::vector<std::string>{"exact"});
    const ScanCandidate& item = found.front();
    // Protection and the missing recovery method would each be enough to block selection, so the
    // item can be shown but never ticked for cleanup.
    EXPECT_EQ(item.safety, SafetyLevel::protected_);
    EXPECT_EQ(item.recovery, RecoveryMethod::none);
    EXPECT_FALSE(item.isSelectable());
    EXPECT_EQ(item.reason, "This item is already in the Trash.");
    EXPECT_EQ(test::labels(item), (std::vector<std::string>{"Action", "Size", "Recovery"}));
    EXPECT_EQ(test::evidence(item, "Action"), "Open Trash to review");
    EXPECT_EQ(test::evidence(item, "Recovery"), "Not removable");
    EXPECT_EQ(item.path, home.trashFiles() + "/exact");
}

// An entry is offered when its name yields an application ID, no installed or excluded app owns
// that ID, and it is old enough. The entries below fail one of these conditions each, apart from
// the three expected names.
TEST(LeftoverJob, OffersOldDataOfAppsThatAreNoLongerInstalled) {
    FixtureHome home;
    // 200 days passes the standard limit of 180. 120 days doesn't, but it passes the aggressive
    // limit of 90, which the second scan relies on.
    home.file("Library/Preferences/com.gone.writer.plist", 8192, 200);
    home.file("Library/Preferences/com.gone.recent.plist", 8192, 120);
    // These are 400 days old, so age can't be what keeps them out: a suffix in the wrong letter
    // case, an Apple ID, a name without dots, and a folder where a preferences file is expected.
    home.file("Library/Preferences/com.gone.upper.PLIST", 8192, 400);
    home.file("Library/Preferences/com.apple.finder.plist", 8192, 400);
    home.file("Library/Preferences/nodots.plist", 8192, 400);
    home.folder("Library/Preferences/ByHost", 8192, 400);
    home.folder("Library/Saved Application State/com.gone.writer.savedState", 8192, 400);
    // Differs from the line above only in the letter case of the suffix, so both folders can exist
    // only on a case-sensitive file system. Just the exact spelling counts.
    home.folder("Library/Saved Application State/com.gone.writer.savedstate", 8192, 400);
    // A container carries no suffix; the whole folder name is the application ID.
    home.folder("Library/Containers/com.gone.sandboxed", 8192, 400);
    // Kept: installed in the home folder's Applications, a login item's own
    // id inside an installed app, an app registered elsewhere, a container
    // named with a team prefix and an installed id, an excluded app.
    home.app(home.path("Applications/Home.app"), "com.example.Home");
    home.app(home.systemApplications() + "/Main.app", "com.example.main");
    home.app(home.systemApplications() + "/Main.app/Contents/Library/LoginItems/Helper.app", "com.example.main.helper");
    home.app(home.systemApplications() + "/Utilities/Deep.app", "com.example.deep");
    home.registerApplication("com.example.flatpak");
    // Old enough to be offered, so only the ownership check keeps them. The first ID is lower case
    // while its app declares "com.example.Home", so IDs have to be compared without regard to
    // case.
    for (const char* kept : {"com.example.home", "com.example.main.helper", "com.example.flatpak", "com.example.excluded",
                             "com.example.deep"})
        home.file(std::string("Library/Preferences/") + kept + ".plist", 8192, 400);
    home.folder("Library/Containers/ABCDE12345.com.example.main", 8192, 400);
    home.folder("Library/Containers/com.example.main.helper", 8192, 400);

    std::vector<ScanIssue> issues;
    // Shared by both scans. The capitals check that exclusions also ignore letter case.
    auto setUp = [](ScanCategoryJob& job) { job.context.excludedApplicationIDs = {"COM.EXAMPLE.EXCLUDED"}; };
    auto found = scanned(home, ScanCategory::leftovers, standard, issues, setUp);
    EXPECT_TRUE(issues.empty());
    EXPECT_EQ(sortedNames(found), (std::vector<std::string>{"com.gone.sandboxed", "com.gone.writer.plist",
                                                            "com.gone.writer.savedState"}));
    const ScanCandidate* prefs = test::named(found, "com.gone.writer.plist");
    // named() gives a pointer, so the test must stop here if the entry wasn't found.
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->safety, SafetyLevel::review);
    EXPECT_EQ(prefs->reason, "This preferences file belongs to an app that is not currently installed and has not "
                             "changed for at least 180 days.");
    EXPECT_EQ(test::labels(*prefs),
              (std::vector<std::string>{"Application ID", "Leftover type", "Last changed", "Size", "Recovery"}));
    EXPECT_EQ(test::evidence(*prefs, "Application ID"), "com.gone.writer");
    EXPECT_EQ(test::evidence(*prefs, "Leftover type"), "Preferences File");
    EXPECT_EQ(test::evidence(*test::named(found, "com.gone.writer.savedState"), "Leftover type"), "Saved Window State");
    EXPECT_EQ(test::evidence(*test::named(found, "com.gone.sandboxed"), "Leftover type"), "Sandbox Container");

    // The same home under the lower limit: the 120-day file is now offered, and its reason has to
    // quote 90 days instead of 180.
    auto deeper = scanned(home, ScanCategory::leftovers, aggressive, issues, setUp);
    EXPECT_TRUE(test::named(deeper, "com.gone.recent.plist"));
    EXPECT_TRUE(test::named(deeper, "com.gone.recent.plist")->reason.ends_with("at least 90 days."));
}

// File i reports 4096 * (i + 1) bytes, so sizes are all different and the expected cut is exact.
// The 120 largest are 299 down to 180, that is 1,228,800 down to 741,376 bytes, in falling order.
TEST(LeftoverJob, KeepsTheHundredAndTwentyLargest) {
    FixtureHome home;
    FaultFs faults;
    for (int i = 0; i < 300; ++i) {
        const std::string file = home.file("Library/Preferences/com.gone.app" + std::to_string(i) + ".plist", 4096, 400);
        // i is captured by value because the callback runs later, during the scan, when the loop
        // variable is gone.
        faults.changeStatus(file, [i](FileStatus& s) { s.allocatedSize = 4096 * (i + 1); });
    }
    std::vector<ScanIssue> issues;
    auto found = scanned(home, ScanCategory::leftovers, standard, issues);
    ASSERT_EQ(found.size(), 120u);
    EXPECT_EQ(found.front().displayName, "com.gone.app299.plist");
    EXPECT_EQ(found.back().displayName, "com.gone.app180.plist");
}

// Every decoy here is big enough for the standard scan, except the clip and the pipe, so each one
// is refused by its own rule: inside an app package, hidden, hard linked, or under an excluded
// folder.
TEST(LargeFileJob, OffersBigFilesButNeverPackagesFoldersOrHardLinkedFiles) {
    FixtureHome home;
    home.file("Documents/film.mov", 600 * MiB, 50);
    const std::string medium = home.file("Desktop/clip.mov", 4096, 50);
    home.file("Desktop/Big.app/Contents/Resources/payload", 600 * MiB, 50);
    home.file("Downloads/.hidden.iso", 600 * MiB, 50);
    const std::string linked = home.file("Documents/linked.bin", 600 * MiB, 50);
    // The second name raises the link count to two. Removing one name of such a file frees no
    // space, so neither name may be offered.
    home.tree().hardLink("home/Documents/linked.bin", "home/Documents/sub/second-name.bin");
    home.file("Documents/keep/secret.bin", 600 * MiB, 50);
    // A FIFO is not a regular file, and opening one for reading can block until a writer appears,
    // so the walk must pass it by.
    home.tree().makeFifo("home/Documents/pipe");
    FaultFs faults;
    // 300,000,000 allocated bytes fall between the two profiles' limits: missing from the standard
    // scan, present in the aggressive one.
    faults.changeStatus(medium, [](FileStatus& s) { s.allocatedSize = 300'000'000; });

    std::vector<ScanIssue> issues;
    // The exclusion names a folder, and it has to cover the files beneath it as well.
    auto setUp = [&](ScanCategoryJob& job) { job.context.exclusions = {home.path("Documents/keep")}; };
    auto found = scanned(home, ScanCategory::largeFiles, standard, issues, setUp);
    EXPECT_TRUE(issues.empty());
    ASSERT_EQ(test::names(found), std::vector<std::string>{"film.mov"});
    const ScanCandidate& film = found.front();
    EXPECT_EQ(film.safety, SafetyLevel::review);
    EXPECT_EQ(film.itemCount, 1);
    // The size is what the file occupies on disk, not its length, so the expected value is read
    // from the file system instead of written as 600 MiB.
    EXPECT_EQ(film.size, statNoFollow(film.path)->allocatedSize);
    EXPECT_EQ(film.modifiedAt, statNoFollow(film.path)->modified);
    EXPECT_EQ(film.reason,
              "This is one of the largest files in a personal folder. Dravik will never select it automatically.");
    EXPECT_EQ(test::labels(film), (std::vector<std::string>{"Folder", "Size", "Recovery"}));
    EXPECT_EQ(test::evidence(film, "Folder"), "Documents");

    auto deeper = scanned(home, ScanCategory::largeFiles, aggressive, issues, setUp);
    // Only the clip is added. The other files stay out because their rules don't depend on the
    // size limit.
    EXPECT_EQ(sortedNames(deeper), (std::vector<std::string>{"clip.mov", "film.mov"}));
    (void)linked;
}

// Two limits are tested together: at most eight reported folders for one root, out of 20 locked
// ones, and at most 100 files, out of 150 of equal size.
TEST(LargeFileJob, ReportsEightUnreadableFoldersPerRootAndKeepsTheHundredLargest) {
    FixtureHome home;
    FaultFs faults;
    for (int i = 0; i < 20; ++i) {
        home.tree().makeDir("home/Documents/locked" + std::to_string(i));
        // The error is injected instead of set through permission bits, which wouldn't stop a test
        // run as root.
        faults.fail(FaultFs::Operation::open, home.path("Documents/locked" + std::to_string(i)), EACCES);
    }
    for (int i = 0; i < 150; ++i) {
        const std::string file = home.file("Desktop/f" + std::to_string(i) + ".bin", 4096, 10);
        faults.changeStatus(file, [](FileStatus& s) { s.allocatedSize = 524'288'000; });
    }
    // The byte 0xFF can't occur in valid UTF-8. The file is big enough to be offered, but its name
    // can't be kept as text, so it has to end up as an issue instead.
    const std::string bad = home.file("Downloads/bad\xff.bin", 4096, 10);
    faults.changeStatus(bad, [](FileStatus& s) { s.allocatedSize = 524'288'000; });

    std::vector<ScanIssue> issues;
    auto found = scanned(home, ScanCategory::largeFiles, standard, issues);
    EXPECT_EQ(found.size(), 100u);
    // Ties keep the walk's order.
    std::vector<std::string> walkOrder;
    for (const auto& name : test::listingOrder(home.path("Desktop"))) walkOrder.push_back(name);
    // All 150 files report the same size, so nothing but the listing order decides which 100 stay.
    // A sort that doesn't keep equal elements in order would fail here.
    walkOrder.resize(100);
    EXPECT_EQ(test::names(found), walkOrder);
    // Eight from Documents plus one from Downloads. The limit counts per root, so a crowded
    // Documents can't hide the problem in Downloads.
    ASSERT_EQ(issues.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(issues[i].kind, ScanIssue::Kind::permissionDenied);
        // Only the prefix is compared, because which eight of the 20 folders are met first depends
        // on the directory listing.
        EXPECT_TRUE(issues[i].redactedPath->starts_with("~/Documents/locked"));
    }
    EXPECT_EQ(issues[8].kind, ScanIssue::Kind::unreadable);
    // The invalid byte is shown as U+FFFD, whose UTF-8 form is the three bytes EF BF BD.
    EXPECT_EQ(issues[8].redactedPath, "~/Downloads/bad\xEF\xBF\xBD.bin");
}

// Checked twice: first with a faked device number, which works on every host, then with a real
// mount where the host allows one.
TEST(LargeFileJob, NeverCrossesIntoAnotherDevice) {
    FixtureHome home;
    home.file("Documents/disk/inside.bin", 600 * MiB, 10);
    home.file("Documents/own.bin", 600 * MiB, 10);
    {
        FaultFs faults;  // a mounted disk image, as the walk sees it
        // The folder keeps its 600 MiB file and only its device number changes, so inside.bin can
        // be left out for no other reason. The enclosing block ends the override before the real
        // mount is tried.
        faults.overrideDevice(home.path("Documents/disk"), 4242);
        std::vector<ScanIssue> issues;
        EXPECT_EQ(test::names(scanned(home, ScanCategory::largeFiles, standard, issues)),
                  std::vector<std::string>{"own.bin"});
    }
    // A real file system mounted inside a walked folder.
    auto job = test::makeJob(home);
    const std::string mountPoint = home.path("Documents/disk");
    // The callback reports through its return value: 0 when only own.bin is found, 1 for a wrong
    // result, and kNamespaceRefused when the setup itself failed.
    const int code = test::runInMountNamespace([&] {
        if (!test::mountTmpfs(mountPoint)) return test::kNamespaceRefused;
        int fd = ::open((mountPoint + "/mounted.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        // Reserving blocks matters: a file merely extended to 5 MiB would be sparse, with almost
        // nothing allocated, and would be ignored for its size. posix_fallocate returns the error
        // number directly, hence the comparison with 0.
        if (fd < 0 || ::posix_fallocate(fd, 0, 5 * MiB) != 0) return test::kNamespaceRefused;
        ::close(fd);
        std::vector<ScanIssue> issues;
        // The limit is passed in directly so that a 5 MiB file on the tmpfs is large enough to be
        // found if the walk entered the mount.
        auto found = job.personal().scanLargeFiles(4 * MiB, issues);
        return found.size() == 1 && found.front().displayName == "own.bin" ? 0 : 1;
    });
    // A host that refuses private mounts says nothing about the walk, so the test is skipped, not
    // failed.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no private tmpfs mount here";
    EXPECT_EQ(code, 0);
}

// Downloads is a link to a folder holding an old installer and a huge file. Both would qualify if
// the link were followed. Folders that don't exist must give an empty result too, and neither case
// counts as an issue.
TEST(PersonalJobs, LinkedOrMissingFoldersHoldNothing) {
    FixtureHome home;
    home.file("Elsewhere/Setup.dmg", 4096, 400);
    home.file("Elsewhere/huge.bin", 600 * MiB, 400);
    home.tree().symlink(home.path("Elsewhere"), "home/Downloads");
    std::vector<ScanIssue> issues;
    for (ScanCategory category : {ScanCategory::installers, ScanCategory::largeFiles, ScanCategory::trash,
                                  ScanCategory::leftovers})
        EXPECT_TRUE(scanned(home, category, standard, issues).empty()) << displayTitle(category);
    EXPECT_TRUE(issues.empty());
}

}  // namespace
}  // namespace dravik
