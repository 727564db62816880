// Developer build files: tool locations, tool versions, tagged build
// folders, Cargo target folders and their old build copies.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stop_token>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "FaultFs.h"
#include "DeveloperHome.h"
#include "FixtureHome.h"
#include "ScanJobTesting.h"
#include "core/BuildFolderProject.h"
#include "core/DeveloperToolLocation.h"
#include "core/ScanCategoryJob.h"
#include "core/SharedFormatters.h"
#include "devtools/CargoBuildFolder.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::FaultFs;
using namespace test::scanning;
using test::DeveloperHome;
// Begins with a space because it is joined straight onto a location's own reason.
constexpr std::string_view kRecentSentence = " It changed in the last two weeks, so it is left for you to decide.";

// Finds a table row by its exact path below the home folder. Throwing on an unknown path makes a
// misspelt one fail the test instead of comparing against the wrong row.
const DeveloperToolLocation& location(std::string_view relativePath) {
    for (const auto& l : DeveloperToolLocation::all())
        if (l.relativePath == relativePath) return l;
    throw std::logic_error("no such location");
}

// Runs the developer category alone. setUp can change the job before it scans, for example to add
// exclusions.
std::vector<ScanCandidate> developer(FixtureHome& home, std::vector<ScanIssue>& issues,
                                     FileSystemScanProfile profile = standard,
                                     const std::function<void(ScanCategoryJob&)>& setUp = {}) {
    return test::scanned(home, ScanCategory::developer, profile, issues, setUp);
}

// The project name is what precedes the last hyphen, provided exactly 28 letters follow it. The
// cases with 27 or 29 letters, or with digits among the 28, keep the whole entry name after the
// general label. The ß case has 28 characters but 29 bytes in UTF-8, so characters are counted,
// not bytes. ModuleCache.noindex has a special name under DerivedData but not under iOS
// DeviceSupport.
TEST(DeveloperJob, NamesDerivedDataEntriesByTheirProject) {
    const auto& derived = location("Library/Developer/Xcode/DerivedData");
    const auto& symbols = location("Library/Developer/Xcode/iOS DeviceSupport");
    struct Case {
        const DeveloperToolLocation* where;
        const char* entry;
        const char* name;
    };
    for (const auto& c : std::vector<Case>{
             {&derived, "Foo-abcdefghijklmnopqrstuvwxyzab", "Foo · Xcode build data"},
             {&derived, "My-App-abcdefghijklmnopqrstuvwxyzab", "My-App · Xcode build data"},
             {&derived, "Foo-abcdefghijklmnopqrstuvwxyz12", "Xcode build data · Foo-abcdefghijklmnopqrstuvwxyz12"},
             {&derived, "Foo-abcdefghijklmnopqrstuvwxyza", "Xcode build data · Foo-abcdefghijklmnopqrstuvwxyza"},
             {&derived, "Foo-abcdefghijklmnopqrstuvwxyzabc", "Xcode build data · Foo-abcdefghijklmnopqrstuvwxyzabc"},
             {&derived, "Foo-ßbcdefghijklmnopqrstuvwxyzab", "Foo · Xcode build data"},
             {&derived, "ModuleCache.noindex", "Xcode shared module cache"},
             {&derived, "NoHyphen", "Xcode build data · NoHyphen"},
             {&symbols, "17.2 (21C62)", "iOS device symbols · 17.2 (21C62)"},
             {&symbols, "ModuleCache.noindex", "iOS device symbols · ModuleCache.noindex"}})
        EXPECT_EQ(DeveloperScanJob::developerItemName(std::string("/h/x/") + c.entry, *c.where), c.name) << c.entry;
}

TEST(DeveloperJob, OffersTargetsOfAtLeastTheSmallestSizeAndFlagsRecentChanges) {
    DeveloperHome home;
    FaultFs faults;
    // Writes a small file and has FaultFs report the wanted allocated size, so limits can be
    // tested to the byte without filling the disk. The folder is aged after the file is made,
    // because adding an entry updates the folder's modification time.
    auto sized = [&](const std::string& relative, std::int64_t bytes, double daysOld) {
        const std::string data = home.file(relative + "/data", 4096, daysOld);
        home.age(relative, daysOld);
        faults.changeStatus(data, [bytes](FileStatus& s) { s.allocatedSize = bytes; });
    };
    // 104,857,600 bytes is exactly 100 MiB and is offered; the next folder is one byte smaller and
    // is not. Ages of 13 and 15 days lie on either side of the two-week limit for recent changes.
    sized("Library/Developer/Xcode/DerivedData/Exact-abcdefghijklmnopqrstuvwxyzab", 104'857'600, 30);
    sized("Library/Developer/Xcode/DerivedData/Short-abcdefghijklmnopqrstuvwxyzab", 104'857'599, 30);
    sized("Library/Developer/Xcode/DerivedData/Recent-abcdefghijklmnopqrstuvwxyzab", 200 * MiB, 13);
    sized("Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)", 200 * MiB, 1);
    sized("Library/Developer/CoreSimulator/Caches", 200 * MiB, 15);
    sized(".npm/_cacache", 30'000'000, 30);

    std::vector<ScanIssue> issues;
    auto found = developer(home, issues);
    EXPECT_TRUE(issues.empty());
    // Larger items come first: three of 200 MiB, then the one of 100 MiB. Short and the npm cache
    // are below the limit of this profile.
    EXPECT_EQ(test::names(found),
              (std::vector<std::string>{"Recent · Xcode build data", "Simulator caches",
                                        "iOS device symbols · 17.2 (21C62)", "Exact · Xcode build data"}));
    const ScanCandidate& recent = found[0];
    EXPECT_EQ(recent.safety, SafetyLevel::review);
    // A location rated safe drops to review after a recent change, and the extra sentence explains
    // why. The device symbols below are rated review anyway, so their reason stays as it is.
    EXPECT_EQ(recent.reason, std::string(location("Library/Developer/Xcode/DerivedData").reason) + std::string(kRecentSentence));
    EXPECT_EQ(test::labels(recent), (std::vector<std::string>{"Size", "Recovery", "Tool", "Last changed"}));
    EXPECT_EQ(test::evidence(recent, "Tool"), "Xcode");
    EXPECT_EQ(found[1].safety, SafetyLevel::safe);  // 15 days: the table's rating
    const ScanCandidate& symbols = found[2];  // a review location changed yesterday keeps its reason
    EXPECT_EQ(symbols.safety, SafetyLevel::review);
    EXPECT_EQ(symbols.reason, location("Library/Developer/Xcode/iOS DeviceSupport").reason);
    EXPECT_EQ(found[3].size, 104'857'600);
    EXPECT_EQ(found[3].safety, SafetyLevel::safe);
    EXPECT_EQ(found[3].redactedPath,
              "~/Library/Developer/Xcode/DerivedData/Exact-abcdefghijklmnopqrstuvwxyzab");

    auto deeper = developer(home, issues, aggressive);
    EXPECT_TRUE(test::named(deeper, "npm cache"));
    // The four from before, plus the npm cache of 30,000,000 bytes and Short, which both pass the
    // lower limit of the aggressive profile.
    EXPECT_EQ(deeper.size(), 6u);
}

// The hundred folders have equal sizes, so size cannot rank them and the order of gathering must
// survive both the sort and the cut to 80. A sort that shuffled equal items would fail here.
TEST(DeveloperJob, KeepsTheEightyLargestInGatheringOrder) {
    DeveloperHome home;
    FaultFs faults;
    for (int i = 0; i < 100; ++i) {
        const std::string relative = "Library/Developer/Xcode/DerivedData/P" + std::to_string(i);
        const std::string data = home.file(relative + "/data", 4096, 30);
        home.age(relative, 30);
        faults.changeStatus(data, [](FileStatus& s) { s.allocatedSize = 110 * MiB; });
    }
    std::vector<ScanIssue> issues;
    auto found = developer(home, issues);
    ASSERT_EQ(found.size(), 80u);
    std::vector<std::string> expected;
    // The file system decides the order in which a folder lists its entries, so the expected names
    // are read from the disk instead of being written out. P0 and the like have no 28-letter
    // ending and therefore get the general label.
    for (const auto& name : test::listingOrder(home.path("Library/Developer/Xcode/DerivedData")))
        expected.push_back("Xcode build data · " + name);
    expected.resize(80);
    EXPECT_EQ(test::names(found), expected);
}

// Three Rust toolchains show three outcomes: stable is the default and stays, 1.70.0 is matched by
// the shorter pin 1.70 and stays, and the nightly is offered. No project pins Gradle here, yet
// 8.5, the highest version present, is not offered by itself, while 7.6 and 7.4 are.
TEST(DeveloperJob, OffersUnusedToolVersionsForReviewUnlessAProjectPinsThem) {
    DeveloperHome home;
    home.folder(".rustup/toolchains/stable-x86_64-unknown-linux-gnu", 200 * MiB, 400);
    home.folder(".rustup/toolchains/nightly-2023-01-01-x86_64-unknown-linux-gnu", 200 * MiB, 400);
    home.folder(".rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu", 200 * MiB, 400);
    home.tree().writeFile("home/.rustup/settings.toml", "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n");
    home.folder(".gradle/caches/7.6", 200 * MiB, 400);
    home.folder(".gradle/caches/8.5", 200 * MiB, 400);
    home.folder(".gradle/wrapper/dists/gradle-7.4-bin", 200 * MiB, 400);
    // An old project pins Rust 1.70; its folder is walked for project files.
    home.tree().writeFile("home/code/old/rust-toolchain.toml", "[toolchain]\nchannel = \"1.70\"\n");

    std::vector<ScanIssue> issues;
    auto found = developer(home, issues);
    EXPECT_TRUE(issues.empty());
    std::vector<std::string> offered = test::names(found);
    // Sorted because this test is about which versions are offered, not their order.
    std::sort(offered.begin(), offered.end());
    // The whole Gradle cache folder is a location of its own.
    EXPECT_EQ(offered, (std::vector<std::string>{"Gradle 7.4 download", "Gradle 7.6 caches", "Gradle caches",
                                                 "Rust nightly-2023-01-01 toolchain"}));
    for (const auto& c : found) {
        // The whole folder is rated by its location, not by the rule for single versions.
        if (c.displayName == "Gradle caches") continue;
        EXPECT_EQ(c.safety, SafetyLevel::review) << c.displayName;
        if (c.displayName.starts_with("Rust")) {
            EXPECT_EQ(test::evidence(c, "Tool"), "rustup");
            EXPECT_EQ(c.reason, "An installed Rust toolchain that isn't your default and that no project Dravik found pins.");
        }
    }
    // A linked toolchain folder is not listed through its link.
    home.tree().writeFile("home/.rustup/settings.toml", "default_toolchain = \"none\"\n");
    test::removeTree(home.path(".rustup/toolchains/stable-x86_64-unknown-linux-gnu"));
    auto job = test::makeJob(home);
    EXPECT_FALSE(job.developer().toolVersionOffers(ProjectSurvey{}).empty());
    home.tree().symlink(home.path(".rustup/toolchains"), "home/elsewhere-toolchains");
    ::rename(home.path(".rustup/toolchains").c_str(), home.path(".rustup/real-toolchains").c_str());
    // The rename has to come first, as it frees the name that the link takes. The toolchains
    // themselves are still on disk under real-toolchains.
    home.tree().symlink(home.path(".rustup/real-toolchains"), "home/.rustup/toolchains");
    for (const auto& offer : job.developer().toolVersionOffers(ProjectSurvey{})) EXPECT_NE(offer.tool, "rustup");
}

// Both unreadable files would cause an issue if they were read. A single issue, for pip, therefore
// shows that the excluded npm folder was left alone. A folder that fails to be read is reported
// and not offered, and the scan goes on to the crate cache.
TEST(DeveloperJob, NeverMeasuresExcludedTargetsAndReportsOnesThatCannotBeRead) {
    DeveloperHome home;
    home.folder(".npm/_cacache", 200 * MiB, 30);
    home.folder(".cache/pip", 200 * MiB, 30);
    home.folder(".cargo/registry/cache", 200 * MiB, 30);
    FaultFs faults;
    faults.failSubtree(home.path(".npm/_cacache/data"), EACCES);   // excluded: never read
    faults.failSubtree(home.path(".cache/pip/data"), EIO);
    std::vector<ScanIssue> issues;
    auto found = developer(home, issues, standard, [&](ScanCategoryJob& job) {
        job.context.exclusions = {home.path(".npm")};
    });
    // The crate cache is offered whole; it has no Cargo profiles, so no old copies.
    EXPECT_EQ(test::names(found), std::vector<std::string>{"Cargo downloaded crates"});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues.front().redactedPath, "~/.cache/pip");
    EXPECT_EQ(issues.front().kind, ScanIssue::Kind::unreadable);
}

// The three parts build on each other: a first job measures and collects cache entries, a second
// reuses them where the folder is unchanged, and a third is stopped before it starts. A path that
// does not exist becomes an issue and does not cost the other two their results.
TEST(DeveloperJob, MeasuresThroughTheCacheAndStopsWhenAsked) {
    DeveloperHome home;
    const std::string npm = home.folder(".npm/_cacache", 200 * MiB, 30);
    const std::string pip = home.folder(".cache/pip", 200 * MiB, 30);
    auto job = test::makeJob(home);
    std::vector<ScanIssue> issues;
    auto measured = job.developer().concurrentMetrics({npm, pip, home.path("gone")}, issues);
    EXPECT_EQ(measured.size(), 2u);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues.front().detail, "No such file or directory");
    EXPECT_EQ(job.measurements.newCacheEntries.size(), 2u);

    auto next = test::makeJob(home);
    next.measurements.cache = std::make_shared<ScanMetricsCache>(job.measurements.newCacheEntries);
    // chmod updates the folder's status change time without touching its contents, which is enough
    // to make the cached measurement stale. npm is left alone and gives the single cache hit.
    ASSERT_EQ(::chmod(pip.c_str(), 0700), 0);
    issues.clear();
    auto again = next.developer().concurrentMetrics({npm, pip}, issues);
    EXPECT_EQ(again.at(npm), measured.at(npm));
    EXPECT_EQ(next.measurements.cacheHits, 1);
    EXPECT_EQ(next.measurements.newCacheEntries.count(pip), 1u);  // its status changed: measured again

    std::stop_source stop;
    // Requested before the work begins, so the outcome does not depend on timing. A stopped job
    // must throw, because a partial result could pass for a complete one.
    stop.request_stop();
    auto stopped = test::makeJob(home);
    stopped.context.stop = stop.get_token();
    EXPECT_THROW(stopped.developer().concurrentMetrics({npm, pip}, issues), CancellationError);
    EXPECT_THROW(stopped.scan(ScanCategory::developer, issues), CancellationError);
}

// The tool named in the tag decides the rating: zig and Cargo give safe, while bazel and a tag
// without a tool give review with the general reason. Bazel is still shown by name, so knowing a
// tool's name is not enough to rate its folder safe.
TEST(TaggedBuildFolders, RateTaggedFoldersByTheToolThatMadeThem) {
    DeveloperHome home;
    struct Case {
        const char* folder;
        const char* tool;  // "" writes a tag without "created by "
        const char* shownTool;
        SafetyLevel safety;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"code/plain/out", "", "Build tool", SafetyLevel::review,
         "Build output marked as rebuildable by the tool that created it."},
        {"code/zigger/zig-cache", "zig", "Zig", SafetyLevel::safe, "Build output marked as rebuildable by zig."},
        {"code/baz/bazel-out", "bazel", "Bazel", SafetyLevel::review,
         "Build output marked as rebuildable by the tool that created it."},
        {"code/rusty/target", "Cargo", "Cargo", SafetyLevel::safe,
         "Rust build output. Cargo rebuilds it the next time you build this project."},
    };
    for (const auto& c : cases) {
        home.folder(c.folder, 110 * MiB, 30);
        home.cacheTag(c.folder, c.tool);
        // Writing the tag has just changed the folder, and a recent change would lower a safe
        // rating to review, so the age is set last.
        home.age(c.folder, 30);
    }
    // Replaces the tag written in the loop. The tool must still be recognised with other capitals
    // and with more words after its name.
    home.tree().writeFile("home/code/rusty/target/CACHEDIR.TAG",
                          "Signature: 8a477f597d28d172789f06886806bc55\n# Created By Cargo, of course\n");
    home.age("code/rusty/target", 30);
    // This folder has no tag. The name target together with .rustc_info.json is enough for it to
    // count as Cargo output.
    home.folder("code/marker/target", 110 * MiB, 30);
    home.tree().writeFile("home/code/marker/target/.rustc_info.json", "{}");
    home.age("code/marker/target", 30);

    std::vector<ScanIssue> issues;
    auto found = developer(home, issues);
    EXPECT_TRUE(issues.empty());
    for (const auto& c : cases) {
        // The expected name comes from buildFolderProject itself, so this test checks ratings and
        // leaves the naming rules to their own test.
        const auto [project, inside] = buildFolderProject(home.path(c.folder));
        const ScanCandidate* item = test::named(found, project + " · " + inside);
        ASSERT_TRUE(item) << c.folder;
        EXPECT_EQ(test::evidence(*item, "Tool"), c.shownTool) << c.folder;
        EXPECT_EQ(item->safety, c.safety) << c.folder;
        EXPECT_EQ(item->reason, c.reason) << c.folder;
        EXPECT_EQ(item->impact, "The next build of this project starts from scratch, which can take a while.");
    }
    const ScanCandidate* marker = test::named(found, "marker · target");
    ASSERT_TRUE(marker);
    EXPECT_EQ(test::evidence(*marker, "Tool"), "Cargo");
    EXPECT_EQ(marker->safety, SafetyLevel::safe);
}

// The folders listed here are all tagged, so a missing one was left out because of where it lies:
// Library, Documents while personal folders are off, an excluded folder, node_modules, go/pkg/mod,
// an .app bundle, a hidden folder or another device. Depth counts too: code2/1/2/3/4/5/6/seven is
// eight levels below home and is found, while code2/1/2/3/4/5/6/7/out is nine and is not.
TEST(TaggedBuildFolders, WalkPreferredFoldersFirstAndSkipWhatIsNeverBuildOutput) {
    DeveloperHome home;
    for (const char* tagged :
         {"alpha/a/out", "work/w/out", "Code/c/out", "Library/l/out", "Documents/d/out", "keep/k/out",
          "code2/node_modules/pkg/out", "code2/go/pkg/mod/out", "code2/x/Thing.app/out", "code2/.hidden/out",
          "code2/1/2/3/4/5/6/7/out", "code2/1/2/3/4/5/6/seven", "code2/plain/target/nested/out",
          "code2/mounted/out"}) {
        home.tree().makeDir("home/" + std::string(tagged));
        home.cacheTag(tagged, "zig");
    }
    home.tree().writeFile("home/keep/rust-toolchain", "1.71.0\n");
    home.tree().writeFile("home/keep/sub/rust-toolchain", "1.72.0\n");
    FaultFs faults;
    // A different device number makes the folder look like a mounted volume, which the walk must
    // not enter.
    faults.overrideDevice(home.path("code2/mounted"), 4242);

    auto job = test::makeJob(home);
    job.context.includePersonalFolders = false;
    job.context.exclusions = {home.path("keep")};
    std::vector<ScanIssue> issues;
    auto [folders, survey] = job.buildFolders().taggedBuildFolders(issues);
    EXPECT_TRUE(issues.empty());
    std::vector<std::string> relative;
    // The 1 drops the slash after the home path.
    for (const auto& f : folders) relative.push_back(f.substr(home.home().size() + 1));
    // Code, work, alpha: preferred names first, the rest by name; a folder
    // named "target" without Cargo's marker is entered like any other.
    std::vector<std::string> expected{"Code/c/out", "work/w/out", "alpha/a/out"};
    // The order inside code2 is not under test, so its folders are sorted and checked apart from
    // the order of the top-level folders.
    std::vector<std::string> code2;
    for (const auto& r : relative)
        if (r.starts_with("code2/")) code2.push_back(r);
    std::sort(code2.begin(), code2.end());
    EXPECT_EQ(code2, (std::vector<std::string>{"code2/1/2/3/4/5/6/seven", "code2/plain/target/nested/out"}));
    relative.erase(std::remove_if(relative.begin(), relative.end(), [](auto& r) { return r.starts_with("code2/"); }),
                   relative.end());
    EXPECT_EQ(relative, expected);
    // The excluded folder's own files are still noted, its subfolders are not entered.
    EXPECT_EQ(survey.rustChannels, std::set<std::string>{"1.71.0"});

    job.context.includePersonalFolders = true;
    auto withPersonal = job.buildFolders().taggedBuildFolders(issues).first;
    EXPECT_NE(std::find(withPersonal.begin(), withPersonal.end(), home.path("Documents/d/out")), withPersonal.end());

    // The entry budget ends the walk quietly.
    auto budgetedWalk = job.buildFolders();
    budgetedWalk.taggedWalkEntryBudget = 3;
    auto budgeted = budgetedWalk.taggedBuildFolders(issues).first;
    // What was found before the budget ran out is kept. Because preferred folders are walked
    // first, a cut-short walk has already covered the likeliest places.
    EXPECT_EQ(budgeted, std::vector<std::string>{home.path("Code/c/out")});
    EXPECT_TRUE(issues.empty());
}

// Generic folder names between the project and the build folder move into the second part. For
// a/app/src/rust/native/target, the walk upwards passes native, rust and src and stops at app.
// Case is ignored, so Web/Client is passed over too, and a slash at the end changes nothing.
TEST(TaggedBuildFolders, NameTheProjectAroundTheBuildFolder) {
    struct Case {
        const char* folder;
        const char* project;
        const char* inside;
    };
    for (const auto& c : std::vector<Case>{{"/h/code/myapp/src-tauri/target", "myapp", "src-tauri/target"},
                                           {"/h/code/a/app/src/rust/native/target", "app", "src/rust/native/target"},
                                           {"/h/code/tool/target", "tool", "target"},
                                           {"/h/code/Web/Client/target", "code", "Web/Client/target"},
                                           {"/h/code/x/target/", "x", "target"}}) {
        auto [project, inside] = buildFolderProject(c.folder);
        EXPECT_EQ(project, c.project) << c.folder;
        EXPECT_EQ(inside, c.inside) << c.folder;
    }
}

// One Cargo folder yields two candidates, the whole target and the old copies inside it. They
// share a path, so the suggestion ID of the copies carries a prefix to tell them apart.
TEST(OldBuildCopies, OfferTheOldCopiesOfALargeEnoughCargoFolder) {
    DeveloperHome home;
    const std::string target = home.cargoTarget("code/rusty/target", 110 * MiB);
    std::vector<ScanIssue> issues;
    auto found = developer(home, issues);
    EXPECT_TRUE(issues.empty());
    ASSERT_EQ(test::names(found), (std::vector<std::string>{"rusty · target", "rusty · old build copies"}));
    const ScanCandidate& copies = found[1];
    EXPECT_EQ(copies.path, target);
    EXPECT_EQ(copies.redactedPath, "~/code/rusty/target");
    EXPECT_EQ(copies.safety, SafetyLevel::safe);
    EXPECT_EQ(copies.suggestionID(), "old-build-copies:" + target);
    ASSERT_TRUE(copies.selection);
    EXPECT_EQ(copies.selection->keptCrates, 1);
    // The candidate carries no list of copies, just the number of crates that keep their newest
    // build.
    EXPECT_FALSE(copies.selection->copies);
    EXPECT_GE(copies.size, 110 * MiB);
    EXPECT_EQ(copies.itemCount, 3);
    EXPECT_EQ(test::labels(copies),
              (std::vector<std::string>{"Size", "Recovery", "Tool", "Folder", "Old copies", "Keeps"}));
    EXPECT_EQ(test::evidence(copies, "Folder"), "target");
    EXPECT_EQ(test::evidence(copies, "Old copies"), "1 old copy of 1 crate");
    EXPECT_EQ(test::evidence(copies, "Keeps"), "The newest build of 1 crates");
    // The identity is that of the target folder itself, not of the old files in it.
    EXPECT_EQ(copies.fileSystemIdentity->fileID, statNoFollow(target)->inode);
    EXPECT_EQ(copies.reason, "Older Rust builds that Cargo replaced with newer ones. The newest build of each crate "
                             "stays, so your next build isn't slowed.");

    auto job = test::makeJob(home);
    // The copies hold at least 110 MiB, yet the result is empty because the smallest size asked
    // for is 200 MiB.
    EXPECT_FALSE(job.buildFolders().oldBuildCopiesCandidate(target, 200 * MiB));  // old copies below the threshold
    // Old copies that hold nothing: empty outputs and no folders.
    FixtureHome empty;
    empty.tree().writeFile("home/code/z/target/.rustc_info.json", "{}");
    empty.tree().makeDir("home/code/z/target/debug/.fingerprint");
    // Two builds of one crate that differ in the hash after the name. The one aged 30 days is the
    // older, but both files are empty, so removing it would free nothing.
    empty.file("code/z/target/debug/deps/libapp-0123456789abcdef.rlib", 0, 30);
    empty.file("code/z/target/debug/deps/libapp-fedcba9876543210.rlib", 0, 20);
    const std::string zero = empty.path("code/z/target");
    auto zeroJob = test::makeJob(empty);
    const auto analysis = CargoBuildFolder::analyze(zero, true);
    // These two checks make sure that an old copy was found and that it holds 0 bytes. Without
    // them, the empty result below could just mean that no copy was recognised.
    ASSERT_FALSE(analysis.copies.empty());
    ASSERT_EQ(analysis.oldBytes(), 0);
    EXPECT_FALSE(zeroJob.buildFolders().oldBuildCopiesCandidate(zero, 0));  // copies that hold nothing are not offered
}

TEST(OldBuildCopies, ReuseTheAnalysisWhileTheFoldersMeasurementIsReused) {
    DeveloperHome home;
    const std::string target = home.cargoTarget("code/rusty/target", 110 * MiB);
    auto first = test::makeJob(home);
    std::vector<ScanIssue> issues;
    // Measuring first creates the cache entry to which the analysis is then attached; the check on
    // newCacheEntries below confirms that it was.
    first.developer().concurrentMetrics({target}, issues);
    const auto offered = first.buildFolders().oldBuildCopiesCandidate(target, 0);
    ASSERT_TRUE(offered);
    ASSERT_TRUE(first.measurements.newCacheEntries.at(target).oldBuildCopies);

    // The old build goes; the folder's own stamp does not change.
    test::removeTree(home.path("code/rusty/target/debug/deps/libapp-0123456789abcdef.rlib"));
    auto second = test::makeJob(home);
    second.measurements.cache = std::make_shared<ScanMetricsCache>(first.measurements.newCacheEntries);
    home.clock().advance(300);
    // After exactly 300 seconds the stored analysis is still used, so the size includes the file
    // that is gone. One second later, at 301, the folder is analysed again and the size falls. The
    // age limit is what bounds how long a change deep in the folder can go unnoticed.
    EXPECT_EQ(second.buildFolders().oldBuildCopiesCandidate(target, 0)->size, offered->size);
    home.clock().advance(1);
    EXPECT_LT(second.buildFolders().oldBuildCopiesCandidate(target, 0)->size, offered->size);
}

// Uses a real build to check that the marks Cargo leaves are recognised, where the other tests
// rely on files they write themselves.
TEST(OldBuildCopies, FindATargetFolderCargoItselfBuilt) {
    const std::string cargo = test::findOnPath("cargo");
    if (cargo.empty()) DRAVIK_SKIP_MISSING_TOOL() << "cargo is not installed";
    DeveloperHome home;
    home.tree().writeFile("home/projects/demo/Cargo.toml",
                          "[package]\nname = \"demo\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    home.tree().writeFile("home/projects/demo/src/main.rs", "fn main() { println!(\"hi\"); }\n");
    std::vector<std::string> extra = {"CARGO_HOME=" + home.tree().path("cargo-home")};
    // Where cargo is started through rustup, it looks for its toolchains in RUSTUP_HOME or else in
    // .rustup under the home folder. Taking that folder from the user database keeps the lookup
    // independent of the HOME variable.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && !std::getenv("RUSTUP_HOME"))
        extra.push_back("RUSTUP_HOME=" + std::string(pw->pw_dir) + "/.rustup");
    if (test::run({cargo, "build", "--offline", "--quiet", "--manifest-path", home.path("projects/demo/Cargo.toml")},
                  extra) != 0)
        GTEST_SKIP() << "cargo could not build offline here";

    auto job = test::makeJob(home);
    std::vector<ScanIssue> issues;
    auto [folders, survey] = job.buildFolders().taggedBuildFolders(issues);
    ASSERT_EQ(folders, std::vector<std::string>{home.path("projects/demo/target")});
    auto target = BuildFolderScan::buildFolderTarget(folders.front());
    EXPECT_EQ(target.name, "demo · target");
    EXPECT_EQ(target.tool, "Cargo");
    EXPECT_EQ(target.safety, SafetyLevel::safe);
    EXPECT_EQ(target.reason, "Rust build output. Cargo rebuilds it the next time you build this project.");
    // The smallest size is 0, so this tiny build is offered, and the missing old copies below
    // cannot be put down to a size limit.
    auto found = job.developer().scanDeveloperFiles(0, issues);
    EXPECT_TRUE(test::named(found, "demo · target"));
    EXPECT_FALSE(test::named(found, "demo · old build copies"));  // one build: nothing old yet
}

}  // namespace
}  // namespace dravik
