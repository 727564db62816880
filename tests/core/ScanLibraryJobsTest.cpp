// Caches, logs and container storage, and the operations every job shares.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "FaultFs.h"
#include "FixtureHome.h"
#include "ScanJobTesting.h"
#include "core/ScanCategoryJob.h"
#include "core/SharedFormatters.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::FaultFs;
using namespace test::scanning;

// Each row scans a home that holds a single item and expects either that item with all its details
// or nothing. A size equal to the minimum is enough, whereas an age equal to the cutoff is not.
TEST(CacheAndLogJobs, OfferOnlyWhatIsBigAndOldEnoughForTheProfile) {
    struct Case {
        ScanCategory category;
        FileSystemScanProfile profile;
        std::int64_t bytes;
        double daysOld;
        bool offered;
    };
    // 5'242'880 bytes are 5 MiB and 1'048'576 are 1 MiB. Standard caches need 5 MiB and more than
    // 14 days: one byte less is refused, and 14 days plus 1/86'400 of a day, one second, is
    // accepted. The log rows with 614'400 bytes at 20 days are the same item under both profiles,
    // and only the aggressive one offers it.
    const std::vector<Case> cases{
        {ScanCategory::caches, standard, 5'242'880, 15, true},
        {ScanCategory::caches, standard, 5'242'879, 15, false},
        {ScanCategory::caches, standard, 5'242'880, 13, false},
        {ScanCategory::caches, standard, 5'242'880, 14, false},  // the cutoff itself is not earlier
        {ScanCategory::caches, standard, 5'242'880, 14 + 1.0 / 86'400, true},
        {ScanCategory::caches, aggressive, 1'048'576, 8, true},
        {ScanCategory::caches, aggressive, 1'048'575, 8, false},
        {ScanCategory::caches, aggressive, 1'048'576, 7, false},
        {ScanCategory::logs, standard, 1'048'576, 31, true},
        {ScanCategory::logs, standard, 614'400, 20, false},
        {ScanCategory::logs, aggressive, 614'400, 20, true},
        {ScanCategory::logs, aggressive, 614'400, 13, false},
    };
    for (const auto& c : cases) {
        // A new home for each row, so that the previous row's item cannot turn up in this scan.
        FixtureHome home;
        const std::string root = c.category == ScanCategory::caches ? "Library/Caches/" : "Library/Logs/";
        const std::string data = home.file(root + "com.example.item/data", 4096, c.daysOld);
        // The folder is aged after the file is in it, because adding an entry sets the folder's
        // own modification time to the present.
        home.age(root + "com.example.item", c.daysOld);
        FaultFs faults;  // exact allocated sizes, which block rounding cannot make
        faults.changeStatus(data, [&](FileStatus& s) { s.allocatedSize = c.bytes; });
        std::vector<ScanIssue> issues;
        auto found = scanned(home, c.category, c.profile, issues);
        SCOPED_TRACE(std::string(displayTitle(c.category)) + " " + std::to_string(c.bytes) + " bytes, " +
                     std::to_string(c.daysOld) + " days");
        EXPECT_TRUE(issues.empty());
        // An assertion and not an expectation, since front() below is undefined on an empty list.
        ASSERT_EQ(found.size(), c.offered ? 1u : 0u);
        if (!c.offered) continue;
        const ScanCandidate& item = found.front();
        EXPECT_EQ(item.size, c.bytes);
        EXPECT_EQ(item.safety, SafetyLevel::safe);
        EXPECT_EQ(item.recovery, RecoveryMethod::trash);
        EXPECT_EQ(item.displayName, "com.example.item");
        EXPECT_EQ(item.path, home.path(root + "com.example.item"));
        EXPECT_EQ(item.redactedPath, "~/" + root + "com.example.item");
        // Counts the one data file; the folder that holds it is not included.
        EXPECT_EQ(item.itemCount, 1);
        EXPECT_EQ(test::labels(item), (std::vector<std::string>{"Last changed", "Size", "Recovery"}));
        EXPECT_EQ(test::evidence(item, "Size"), SharedFormatters::shared().bytes(c.bytes));
        EXPECT_EQ(test::evidence(item, "Recovery"), "Trash");
        EXPECT_EQ(item.reason, c.category == ScanCategory::caches
                                   ? "These cache files can be recreated by their apps when needed."
                                   : "These old logs are diagnostic records, not personal documents.");
        EXPECT_EQ(item.fileSystemIdentity, (FileSystemIdentity{statNoFollow(item.path)->device, statNoFollow(item.path)->inode}));
    }
}

TEST(CacheAndLogJobs, LeaveSystemDataAloneAndRateContainerRuntimesReviewFirst) {
    FixtureHome home;
    // The first five names are left out as system data. AppleFonts is offered because it merely
    // begins with the same letters as "Apple Remote", without the space that makes the difference.
    for (const char* name : {"com.apple.Safari", "Apple Remote", "CloudKit", "SharedImageCache", "SiriTTS", "AppleFonts",
                             "com.docker.docker", "My OrbStack Data", "com.example.plain"})
        home.folder(std::string("Library/Caches/") + name, 6 * MiB, 30);
    home.folder("Library/Logs/com.docker.docker", 2 * MiB, 40);
    // Both images are brand new and smaller than the 5 MiB that ordinary caches need, so they
    // follow a rule of their own: the one with 2 MiB is listed and the one with 512 KiB is not.
    home.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 2 * MiB, 0);
    home.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2", 512 * 1024, 0);

    std::vector<ScanIssue> issues;
    auto caches = scanned(home, ScanCategory::caches, standard, issues);
    std::vector<std::string> offered = test::names(caches);
    // Sorted by bytes, which puts capital letters first, because the order of equally large items
    // depends on the disk's listing.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"AppleFonts", "Docker.raw", "My OrbStack Data", "com.docker.docker",
                                                 "com.example.plain"}));
    for (const char* runtime : {"com.docker.docker", "My OrbStack Data"}) {
        const ScanCandidate* c = test::named(caches, runtime);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->safety, SafetyLevel::review);
        EXPECT_EQ(c->recovery, RecoveryMethod::trash);
        EXPECT_TRUE(c->reason.starts_with("This belongs to a container runtime."));
        EXPECT_TRUE(c->impact.starts_with("Do not remove the backing files as a generic cache."));
    }
    const ScanCandidate* image = test::named(caches, "Docker.raw");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->safety, SafetyLevel::review);
    // The image is shown for information only: without a recovery method it cannot be selected,
    // unlike the runtime folders above, which need a review but can go to the Trash.
    EXPECT_EQ(image->recovery, RecoveryMethod::none);
    EXPECT_FALSE(image->isSelectable());
    EXPECT_EQ(test::labels(*image), (std::vector<std::string>{"Managed by", "Action", "Size", "Recovery"}));
    EXPECT_EQ(test::evidence(*image, "Recovery"), "Not removable");
    EXPECT_EQ(image->reason, "This is Docker Desktop's managed virtual-disk storage, not a normal application cache.");

    // The same folder name is rated safe here, so the caution about container runtimes applies to
    // caches and not to logs.
    auto logs = scanned(home, ScanCategory::logs, standard, issues);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs.front().safety, SafetyLevel::safe);
    EXPECT_EQ(logs.front().reason, "These old logs are diagnostic records, not personal documents.");

    // The engine's id switches its images off, compared as stored.
    auto withoutDocker = scanned(home, ScanCategory::caches, standard, issues, [](ScanCategoryJob& job) {
        // The one id removes two things: the cache folder of that name and the disk image, which
        // is found in a different place.
        job.context.excludedApplicationIDs = {"com.docker.docker"};
    });
    EXPECT_FALSE(test::named(withoutDocker, "Docker.raw"));
    EXPECT_FALSE(test::named(withoutDocker, "com.docker.docker"));
    auto upperCase = scanned(home, ScanCategory::caches, standard, issues, [](ScanCategoryJob& job) {
        job.context.excludedApplicationIDs = {"COM.DOCKER.DOCKER"};
    });
    // The spelling in capitals leaves the image in the results. Folder names are matched without
    // regard to case, so the two comparisons must not be merged.
    EXPECT_TRUE(test::named(upperCase, "Docker.raw"));
    EXPECT_TRUE(issues.empty());
}

TEST(CacheAndLogJobs, KeepTheEightyLargestWithTiesInListingOrder) {
    FixtureHome home;
    FaultFs faults;
    std::map<std::string, std::int64_t> sizes;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "com.example.c" + std::to_string(i);
        const std::string data = home.file("Library/Caches/" + name + "/data", 4096, 30);
        home.age("Library/Caches/" + name, 30);
        // With 200 folders, each remainder from 0 to 49 occurs four times, so the 80 largest are
        // those with remainders 49 down to 30. The limit falls between two sizes, and ties affect
        // the order but not the selection.
        sizes[name] = 6 * MiB + (i % 50) * 4096;  // four of each size
        faults.changeStatus(data, [size = sizes[name]](FileStatus& s) { s.allocatedSize = size; });
    }
    home.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 2 * MiB, 0);
    home.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2", 2 * MiB, 0);

    // The order in which a disk lists its entries cannot be predicted, so it is read from the same
    // folder. The stable sort then keeps it among equal sizes, as the scan is expected to do.
    std::vector<std::string> expected = test::listingOrder(home.path("Library/Caches"));
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return sizes[a] > sizes[b]; });
    expected.resize(80);

    std::vector<ScanIssue> issues;
    auto caches = scanned(home, ScanCategory::caches, standard, issues);
    // The limit of 80 applies to the folders only; the images come on top and do not push any
    // folder out.
    ASSERT_EQ(caches.size(), 82u);  // the 80 largest folders and both disk images
    std::vector<std::string> folders;
    // The recovery method tells the two kinds apart, because folders go to the Trash and images
    // have no recovery.
    for (const auto& c : caches)
        if (c.recovery == RecoveryMethod::trash) folders.push_back(c.displayName);
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(caches.back().displayName, "Docker.qcow2");  // smallest last; equal images keep table order
    EXPECT_EQ(caches[caches.size() - 2].displayName, "Docker.raw");
}

// Every folder here is large and old enough to be offered, so a missing name can only be the work
// of an exclusion by app, path or file type.
TEST(CacheAndLogJobs, HonourExcludedAppsPathsAndFileTypes) {
    FixtureHome home;
    for (const char* name : {"com.example.app", "ABCDE12345.com.example.app", "abcde12345.com.example.app",
                             "ABCDE1234.com.example.app", "com.other.tool", "Videos", "Linked", "Packaged",
                             "Hidden"})
        home.folder(std::string("Library/Caches/") + name, 6 * MiB, 30);
    // One file of an excluded type holds back the whole folder, even two levels down and with its
    // ending in capitals.
    home.file("Library/Caches/Videos/deep/clip.MOV", 4096, 30);
    // A link named alias.mov is not a film in this folder, so Linked has to stay in the results.
    home.tree().symlink(home.path("Library/Caches/Videos/deep/clip.MOV"), "home/Library/Caches/Linked/alias.mov");
    // The search for excluded types also enters application packages and, in the next case, hidden
    // folders. Skipping either would offer a folder that holds a film.
    home.file("Library/Caches/Packaged/Thing.app/Contents/movie.mov", 4096, 30);
    home.file("Library/Caches/Hidden/.cache/x.mov", 4096, 30);
    // Done once all files and links are in place, since each new entry renews the time of the
    // folder around it, and a recent folder would be left out for its age.
    home.age("Library/Caches", 30);

    std::vector<ScanIssue> issues;
    auto found = scanned(home, ScanCategory::caches, standard, issues, [&](ScanCategoryJob& job) {
        // The shorter id covers com.example.app and also ABCDE12345.com.example.app, where ten
        // capital letters or digits are taken as a team prefix. The prefix with nine characters
        // and the one in lower case are not, so those two folders remain.
        job.context.excludedApplicationIDs = {"com.example"};
        job.context.excludedFileExtensions = {"mov"};
        // The trailing slash has to be ignored, or com.other.tool would still be offered.
        job.context.exclusions = {home.path("Library/Caches/com.other.tool/")};
    });
    std::vector<std::string> offered = test::names(found);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"ABCDE1234.com.example.app", "Linked", "abcde12345.com.example.app"}));
    EXPECT_TRUE(issues.empty());
}

TEST(ApplicationIDs, MatchTheIdItsTeamlessFormAndEveryShorterForm) {
    const std::set<std::string> excluded{"com.example.app", "org.tool"};
    struct Case {
        const char* id;
        bool belongs;
    };
    // An id is shortened from its end, one whole component at a time: com.example.app.agent
    // becomes com.example.app, which is in the set. Nothing is matched by letters alone, so
    // com.example.apps stays, and an id shorter than the entry, such as com.example, does not
    // match either.
    for (const auto& c : std::vector<Case>{{"com.example.app", true},
                                           {"com.example.app.agent", true},
                                           {"COM.Example.App", true},
                                           {"ABCDE12345.com.example.app", true},
                                           {"ABCDE12345.org.tool.helper", true},
                                           {"abcde12345.com.example.app", false},
                                           {"ABCDE1234.com.example.app", false},
                                           {"com.example", false},
                                           {"com.example.apps", false},
                                           {"org.toolbox", false},
                                           {"", false}})
        EXPECT_EQ(ScanCategoryJob::applicationID(c.id, excluded), c.belongs) << c.id;
    EXPECT_TRUE(ScanCategoryJob::applicationID("com.example.app", {"com"}));
    // Takes a path and judges its last component. Here both sides differ in case, so capitals must
    // not matter in the excluded id any more than in the folder's name.
    EXPECT_TRUE(LibraryScanJobs::isApplicationExcluded("/h/Library/Caches/com.Example.App", {"COM.EXAMPLE"}));
    EXPECT_FALSE(LibraryScanJobs::isApplicationExcluded("/h/Library/Caches/com.example.app", {}));
    // Some of these are matched by their beginning, such as com.apple. and Siri, and others as a
    // whole name.
    for (const char* managed : {"com.apple.x", "Apple Remote", "siri.data", "SOTA", "CloudKit", "FamilyCircle",
                                "HomeKit", "Logic", "SharedImageCache"})
        EXPECT_TRUE(LibraryScanJobs::isAppleManagedData(std::string("/x/") + managed)) << managed;
    // Near misses of the names above: Logic counts only as the complete name, and com.applesauce
    // lacks the dot after com.apple.
    for (const char* plain : {"AppleFonts", "Logic Pro", "cloudkit2", "com.applesauce"})
        EXPECT_FALSE(LibraryScanJobs::isAppleManagedData(std::string("/x/") + plain)) << plain;
}

TEST(CategoryJobs, RedactPathsForTheHomeAndForANamedOrUnnamedVolume) {
    FixtureHome home;
    const auto homeJob = test::makeJob(home);
    EXPECT_EQ(homeJob.context.redactedPath(home.home()), "~");
    EXPECT_EQ(homeJob.context.redactedPath(home.path("Library/Caches/x")), "~/Library/Caches/x");
    EXPECT_EQ(homeJob.context.redactedPath(home.path("Library/Caches/x/")), "~/Library/Caches/x");
    EXPECT_EQ(homeJob.context.redactedPath("/opt/tools/big.iso"), "big.iso");
    EXPECT_EQ(homeJob.context.redactedPath(home.home() + "sick/x"), "x");  // a sibling sharing the prefix is outside
    // The byte 0xFF never occurs in UTF-8, so it is replaced by U+FFFD, which is EF BF BD in
    // UTF-8. The text shown stays valid whatever the file is called.
    EXPECT_EQ(homeJob.context.redactedPath(home.path("bad\xff name")), "~/bad\xEF\xBF\xBD name");

    struct Case {
        std::optional<std::string> volume;
        const char* path;
        const char* shown;
    };
    // Inside the volume the path is shown from its root. Outside it only the last component is
    // kept, so /Volumes/Other/file.txt becomes Backup:/file.txt and the other folder's name is not
    // revealed.
    for (const auto& c : std::vector<Case>{{"Backup", "/Volumes/Backup/Photos/2020.zip", "Backup:/Photos/2020.zip"},
                                           {std::nullopt, "/Volumes/Backup/Photos/2020.zip",
                                            "External volume:/Photos/2020.zip"},
                                           {"Backup", "/Volumes/Backup", "Backup:/"},
                                           {"Backup", "/Volumes/Other/file.txt", "Backup:/file.txt"}}) {
        // The scope gets an empty name when there is none, but the job receives the optional
        // itself, because a missing name is what selects "External volume".
        ScanCategoryJob job(SafePathPolicy("/Volumes/Backup", FileSystemScanScope::volume(c.volume.value_or(""))),
                            c.volume, home.services());
        EXPECT_EQ(job.context.redactedPath(c.path), c.shown);
    }
}

TEST(CategoryJobs, TurnReadProblemsIntoIssuesAndGoOn) {
    FixtureHome home;
    home.folder("Library/Caches/Locked", 6 * MiB, 30);
    home.folder("Library/Caches/Vanishing", 6 * MiB, 30);
    home.folder("Library/Caches/Fine", 6 * MiB, 30);
    // A pipe is neither offered nor reported: the three issues expected below belong to the other
    // items.
    home.tree().makeFifo("home/Library/Caches/pipe");
    home.folder("Library/Caches/bad\xff", 6 * MiB, 30);
    home.age("Library/Caches", 30);
    FaultFs faults;
    // The failure sits on the data inside Locked, yet the issue has to name Locked itself, the
    // item the person would have been offered.
    faults.failSubtree(home.path("Library/Caches/Locked/data"), EACCES);
    faults.fail(FaultFs::Operation::stat, home.path("Library/Caches/Vanishing"), ENOENT);

    std::vector<ScanIssue> issues;
    auto found = scanned(home, ScanCategory::caches, standard, issues);
    EXPECT_EQ(test::names(found), std::vector<std::string>{"Fine"});
    ASSERT_EQ(issues.size(), 3u);
    // Keyed by path because the order of the issues depends on the disk's listing. Looking up a
    // path that is not there gives an empty issue, so the checks on it fail without a crash.
    std::map<std::string, ScanIssue> byPath;
    for (const auto& issue : issues) byPath[issue.redactedPath.value_or("")] = issue;
    const ScanIssue& locked = byPath["~/Library/Caches/Locked"];
    EXPECT_EQ(locked.kind, ScanIssue::Kind::permissionDenied);
    EXPECT_EQ(locked.title, "Access was limited");
    EXPECT_EQ(locked.detail, "Dravik skipped this location and kept the rest of the scan usable.");
    const ScanIssue& gone = byPath["~/Library/Caches/Vanishing"];
    EXPECT_EQ(gone.kind, ScanIssue::Kind::unreadable);
    EXPECT_EQ(gone.title, "An item could not be read");
    EXPECT_EQ(gone.detail, "No such file or directory");
    // A name that is not UTF-8 is reported, never offered; the issue's text is valid UTF-8.
    const ScanIssue& badName = byPath["~/Library/Caches/bad\xEF\xBF\xBD"];
    EXPECT_EQ(badName.kind, ScanIssue::Kind::unreadable);
    EXPECT_EQ(badName.title, "An item could not be read");
}

TEST(CategoryJobs, AnUnlistableOrLinkedLibraryFolderGivesNothingMore) {
    FixtureHome home;
    home.folder("Library/Caches/Big", 6 * MiB, 30);
    {
        // Confined to this block, so that the injected failure is over before the logs are
        // scanned.
        FaultFs faults;
        faults.fail(FaultFs::Operation::list, home.path("Library/Caches"), EIO);
        std::vector<ScanIssue> issues;
        EXPECT_TRUE(scanned(home, ScanCategory::caches, standard, issues).empty());
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_EQ(issues.front().redactedPath, "~/Library/Caches");
        EXPECT_EQ(issues.front().kind, ScanIssue::Kind::unreadable);
    }
    // Caches kept elsewhere behind a link are not reached through it: a
    // cleanup would refuse them, so the scan does not offer them.
    home.folder("Elsewhere/Big", 6 * MiB, 30);
    home.tree().symlink(home.path("Elsewhere"), "home/Library/Logs");
    std::vector<ScanIssue> issues;
    EXPECT_TRUE(scanned(home, ScanCategory::logs, standard, issues).empty());
    // A linked folder counts as having nothing to offer and not as a read failure, so no issue
    // appears either.
    EXPECT_TRUE(issues.empty());
}

TEST(CategoryJobs, ReuseMeasurementsWhileTheStampHoldsAndTheEntryIsYoung) {
    FixtureHome home;
    const std::string folder = home.folder("Library/Caches/com.example.c", 6 * MiB, 30);
    auto job = test::makeJob(home);
    // The first call has nothing to reuse: it measures the folder and records the result among the
    // new entries, stamped with the fixture's clock.
    const FileMetrics first = job.measurements.cachedMetrics(folder, job.context);
    EXPECT_EQ(job.measurements.cacheHits, 0);
    ASSERT_EQ(job.measurements.newCacheEntries.count(folder), 1u);
    EXPECT_EQ(job.measurements.newCacheEntries[folder].cachedAt, home.clock().now());
    // The trailing slash must lead to the same entry, otherwise one folder would be measured
    // twice.
    EXPECT_EQ(job.measurements.cachedMetrics(folder + "/", job.context), first);
    EXPECT_EQ(job.measurements.cacheHits, 1);

    // A scanner's cache handed to a new job, read after 300 and 301 seconds.
    auto next = test::makeJob(home);
    // The new job gets a copy of the entries as its shared cache and starts with an empty list of
    // its own, so the checks below can tell reused results from fresh ones.
    next.measurements.cache = std::make_shared<ScanMetricsCache>(job.measurements.newCacheEntries);
    home.clock().advance(300);
    next.measurements.cachedMetrics(folder, next.context);
    EXPECT_EQ(next.measurements.cacheHits, 1);
    EXPECT_TRUE(next.measurements.newCacheEntries.empty());  // a hit from the scanner's cache is not copied
    // An entry may be 300 seconds old but not 301. The second call therefore measures again: the
    // number of hits stays at 1 and a new entry appears.
    home.clock().advance(1);
    next.measurements.cachedMetrics(folder, next.context);
    EXPECT_EQ(next.measurements.cacheHits, 1);
    EXPECT_EQ(next.measurements.newCacheEntries.count(folder), 1u);

    // A change of the status time alone (a chmod) measures again.
    auto third = test::makeJob(home);
    third.measurements.cache = std::make_shared<ScanMetricsCache>(next.measurements.newCacheEntries);
    // Changing the mode leaves the modification time and the size as they were and moves only the
    // status time. The cached entry was taken at the clock's present time, so its age cannot be
    // the reason for the new measurement.
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    third.measurements.cachedMetrics(folder, third.context);
    EXPECT_EQ(third.measurements.cacheHits, 0);
    EXPECT_EQ(third.measurements.newCacheEntries.count(folder), 1u);
}

}  // namespace
}  // namespace dravik
