// The category scanner: which categories run, how outcomes merge, the
// status rules, the cache between scans and picked candidates.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "FaultFs.h"
#include "DeveloperHome.h"
#include "FixtureHome.h"
#include "ScanJobTesting.h"
#include "core/FileSystemScanner.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Cancellation.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::DeveloperHome;
using test::FixtureHome;
constexpr std::int64_t MiB = FixtureHome::kMiB;
using Settings = FileSystemScanner::Settings;

// Both optional switches are on and nothing is excluded, so a home scan runs all seven categories.
// The second row of the scope table below shows what goes missing without them: installers, trash
// and large files.
Settings everything() {
    Settings s;
    s.includePersonalFolders = true;
    s.includeTrash = true;
    return s;
}

// Blocks until `stop` is requested.
void waitForStop(std::stop_token stop) {
    // The mutex and the condition variable are local, so no other thread can notify them, and the
    // predicate never turns true. The wait therefore ends only through the stop token, and a token
    // without a stop source would block for good. The `_any` variant is needed because only it has
    // a wait that takes a stop token.
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
}

ScanCandidate candidate(ScanCategory category, std::string path, std::int64_t size = 1) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = category;
    // The name has to be taken before the next statement moves the path away. For "/" the name is
    // "/" itself, which the covered-files test relies on.
    c.displayName = std::string(PathRules::lastComponent(path));
    c.path = std::move(path);
    c.size = size;
    return c;
}

// One scan of the full fixture is checked from four sides: the snapshot's own fields, each
// candidate's rating, the order of the list and the progress reports. The result then goes through
// the saved form and back.
TEST(FileSystemScanner, ScansAWholeHomeIntoRatedCategoriesThatSurviveTheSavedScan) {
    DeveloperHome home;
    home.layOutEverything();
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), "volume-1", "Computer", {}, home.services());
    std::vector<ScanProgressState> reports;
    ScanSnapshot snapshot = scanner.scan(everything(), [&](const ScanProgressState& p) { reports.push_back(p); });

    EXPECT_EQ(snapshot.status, ScanStatus::ready);
    EXPECT_TRUE(snapshot.issues.empty());
    EXPECT_EQ(snapshot.scannedCategoryCount, 7);
    EXPECT_TRUE(snapshot.skippedCategories.empty());
    // The start time comes from the fixture's clock, so it can be compared for equality instead of
    // within a tolerance.
    EXPECT_EQ(snapshot.startedAt, home.clock().now());
    EXPECT_EQ(snapshot.volumeID, "volume-1");
    EXPECT_EQ(snapshot.volumeName, "Computer");
    // A root path is recorded only for a volume scope. The next test checks both kinds.
    EXPECT_FALSE(snapshot.volumeRootPath);
    EXPECT_GT(snapshot.storage.total, 0);

    struct Expected {
        const char* name;
        ScanCategory category;
        SafetyLevel safety;
        RecoveryMethod recovery;
    };
    // Names are the lookup key here, so they must stay distinct. A new item in the fixture's full
    // layout needs a row here, and the cache test's count of 18 has to change with it.
    const std::vector<Expected> expected{
        {"com.example.editor", ScanCategory::caches, SafetyLevel::safe, RecoveryMethod::trash},
        {"OrbStack", ScanCategory::caches, SafetyLevel::review, RecoveryMethod::trash},
        {"Docker.raw", ScanCategory::caches, SafetyLevel::review, RecoveryMethod::none},
        {"ms-playwright", ScanCategory::caches, SafetyLevel::review, RecoveryMethod::trash},  // an active project uses it
        {"Editor", ScanCategory::logs, SafetyLevel::safe, RecoveryMethod::trash},
        {"Setup.DMG", ScanCategory::installers, SafetyLevel::safe, RecoveryMethod::trash},
        {"old report.pdf", ScanCategory::trash, SafetyLevel::protected_, RecoveryMethod::none},
        {"com.gone.writer.plist", ScanCategory::leftovers, SafetyLevel::review, RecoveryMethod::trash},
        {"com.gone.writer", ScanCategory::leftovers, SafetyLevel::review, RecoveryMethod::trash},
        {"film.mov", ScanCategory::largeFiles, SafetyLevel::review, RecoveryMethod::trash},
        {"MyApp · Xcode build data", ScanCategory::developer, SafetyLevel::safe, RecoveryMethod::trash},
        {"npm cache", ScanCategory::developer, SafetyLevel::review, RecoveryMethod::trash},
        {"Rust nightly-2023-01-01 toolchain", ScanCategory::developer, SafetyLevel::review, RecoveryMethod::trash},
        {"Gradle 7.6 caches", ScanCategory::developer, SafetyLevel::review, RecoveryMethod::trash},
        {"Gradle caches", ScanCategory::developer, SafetyLevel::safe, RecoveryMethod::trash},
        {"zigapp · zig-cache", ScanCategory::developer, SafetyLevel::safe, RecoveryMethod::trash},
        {"rusty · target", ScanCategory::developer, SafetyLevel::safe, RecoveryMethod::trash},
        {"rusty · old build copies", ScanCategory::developer, SafetyLevel::safe, RecoveryMethod::trash},
    };
    // The lookups below would find a missing candidate but not an extra one, so the count is
    // compared as well.
    EXPECT_EQ(snapshot.candidates.size(), expected.size());
    for (const auto& e : expected) {
        const ScanCandidate* c = test::named(snapshot.candidates, e.name);
        // This has to be an ASSERT: the lookup gives a null pointer for an unknown name, and the
        // next lines dereference it.
        ASSERT_TRUE(c) << e.name;
        EXPECT_EQ(c->category, e.category) << e.name;
        EXPECT_EQ(c->safety, e.safety) << e.name;
        EXPECT_EQ(c->recovery, e.recovery) << e.name;
    }
    EXPECT_EQ(test::evidence(*test::named(snapshot.candidates, "ms-playwright"), "Used by"), "webapp (Playwright)");

    // Categories by raw value, then largest first.
    for (std::size_t i = 1; i < snapshot.candidates.size(); ++i) {
        const auto& a = snapshot.candidates[i - 1];
        const auto& b = snapshot.candidates[i];
        // Comparing neighbours is enough because the order is transitive. Equal sizes within a
        // category pass either way round; how ties are kept is checked by the sorting test.
        const bool ordered = rawValue(a.category) < rawValue(b.category) ||
                             (a.category == b.category && a.size >= b.size);
        EXPECT_TRUE(ordered) << a.displayName << " before " << b.displayName;
    }

    // Eight is one report at the start plus one for each of the seven finished categories. Between
    // the first and the last the active set shrinks from seven to none while the completed count
    // grows from 0 to 7.
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports.front().completedCategories, 0);
    EXPECT_EQ(reports.front().activeCategories->size(), 7u);
    EXPECT_EQ(reports.front().category, ScanCategory::caches);
    EXPECT_EQ(reports.back().completedCategories, 7);
    EXPECT_TRUE(reports.back().activeCategories->empty());
    EXPECT_EQ(reports.back().category, ScanCategory::developer);
    EXPECT_EQ(reports.back().totalCategories, 7);

    // The saved-scan form keeps every field.
    const std::string saved = json::encodeTessik(snapshot);
    const ScanSnapshot loaded = json::decodeText<ScanSnapshot>(saved);
    // Encoding the loaded copy again and comparing the two texts covers every encoded field at
    // once, nested ones included, so a field lost or altered in decoding shows up without a
    // comparison per field.
    EXPECT_EQ(json::encodeTessik(loaded), saved);
    EXPECT_EQ(loaded.candidates.size(), snapshot.candidates.size());
}

// Each row sets a scope, the excluded categories and the two switches, and lists what must be
// skipped. The counts of categories and reports are then derived from the length of that list.
TEST(FileSystemScanner, ChoosesCategoriesByScopeAndSwitches) {
    using C = ScanCategory;
    struct Case {
        bool volume;
        std::set<C> excluded;
        bool personal, trash;
        std::vector<C> skipped;
    };
    // Turning personal folders off skips installers and large files; turning trash off skips
    // trash. A volume scope leaves only large files, and those run even with personal folders off.
    // The skipped list keeps one fixed category order whatever the cause: the third row excludes
    // logs and developer and switches trash off, and expects logs, trash, developer.
    const std::vector<Case> cases{
        {false, {}, true, true, {}},
        {false, {}, false, false, {C::installers, C::trash, C::largeFiles}},
        {false, {C::logs, C::developer}, true, false, {C::logs, C::trash, C::developer}},
        {true, {}, false, false, {C::caches, C::logs, C::installers, C::trash, C::leftovers, C::developer}},
        {true, {C::largeFiles}, true, true, {C::caches, C::logs, C::installers, C::trash, C::leftovers, C::largeFiles, C::developer}},
        {false, {C::caches, C::logs, C::installers, C::trash, C::leftovers, C::largeFiles, C::developer}, true, true,
         {C::caches, C::logs, C::installers, C::trash, C::leftovers, C::largeFiles, C::developer}},
    };
    DeveloperHome home;
    for (const auto& c : cases) {
        const auto scope = c.volume ? FileSystemScanScope::volume("Backup") : FileSystemScanScope::home();
        FileSystemScanner scanner(home.home(), scope, std::nullopt, std::nullopt, {}, home.services());
        Settings settings;
        settings.excludedCategories = c.excluded;
        settings.includePersonalFolders = c.personal;
        settings.includeTrash = c.trash;
        std::vector<ScanProgressState> reports;
        ScanSnapshot snapshot = scanner.scan(settings, [&](const ScanProgressState& p) { reports.push_back(p); });
        EXPECT_EQ(snapshot.skippedCategories, c.skipped);
        // Skipped categories count as done, so the total stays 7 in each row, even when nothing
        // runs.
        EXPECT_EQ(snapshot.scannedCategoryCount, 7);
        EXPECT_EQ(snapshot.status, ScanStatus::ready);
        // With three categories skipped, as in the second row, there are 1 + 7 - 3 = 5 reports,
        // and the first of them already shows 3 completed.
        EXPECT_EQ(reports.size(), 1 + 7 - c.skipped.size());
        EXPECT_EQ(reports.front().completedCategories, static_cast<std::int64_t>(c.skipped.size()));
        EXPECT_EQ(snapshot.volumeRootPath, c.volume ? std::optional<std::string>(home.home()) : std::nullopt);
        if (c.skipped.size() == 7) {
            // Nothing runs: one report, about the last category done.
            EXPECT_EQ(reports.front().category, C::developer);
            EXPECT_TRUE(snapshot.candidates.empty());
        }
    }
}

// Big.dmg qualifies both as an installer and as a large file, and must be offered once, as the
// installer. The loop forces both merge orders, because the large file may be merged before or
// after the candidate that covers it.
TEST(FileSystemScanner, DropsCoveredLargeFilesWhicheverCategoryFinishesFirst) {
    for (ScanCategory first : {ScanCategory::largeFiles, ScanCategory::installers}) {
        DeveloperHome home;
        home.file("Downloads/Big.dmg", 600 * MiB, 100);
        home.file("Documents/film.mov", 600 * MiB, 100);
        // All seven categories fit into eight workers at once. With too few, the category held
        // back by the gate could occupy the worker that the other one needs, and the scan would
        // hang.
        WorkerPool pool(8);
        ScanServices services = home.services();
        services.pool = &pool;
        // The other category waits until the first one has been merged.
        std::mutex mutex;
        // Guarded by the mutex above, which the gate and the progress callback share. The flag is
        // set once, when the first report lists the chosen category as finished.
        std::condition_variable merged;
        bool firstDone = false;
        auto gate = [&](ScanCategory category, std::stop_token) {
            if (category != ScanCategory::largeFiles && category != ScanCategory::installers) return;
            if (category == first) return;
            std::unique_lock lock(mutex);
            // The predicate covers the case where the flag was set before this thread began to
            // wait; a bare wait would miss that notification and never return.
            merged.wait(lock, [&] { return firstDone; });
        };
        FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), {}, {}, gate, services);
        Settings settings = everything();
        std::vector<ScanCategory> order;
        ScanSnapshot snapshot = scanner.scan(settings, [&](const ScanProgressState& p) {
            std::lock_guard lock(mutex);
            // The set of finished categories is tested, not the category the report is about, so a
            // later report that still contains the chosen one also counts. The flag keeps the
            // notification to a single time.
            if (p.finishedCategories->count(first) && !firstDone) {
                firstDone = true;
                merged.notify_all();
            }
        });
        std::vector<std::string> offered = test::names(snapshot.candidates);
        // The whole list is compared, so a second Big.dmg from the large files would fail here.
        // Big.dmg comes first because installers sort before large files.
        EXPECT_EQ(offered, (std::vector<std::string>{"Big.dmg", "film.mov"})) << rawValue(first);
        EXPECT_EQ(test::named(snapshot.candidates, "Big.dmg")->category, ScanCategory::installers);
    }

    // Only a large file that lies inside another candidate is dropped. "app/blob" is below "app"
    // and goes; "application" merely begins with the same letters and stays. "/h/Library" and "/"
    // contain the cache folder instead of lying in it, so they stay too. The order of the rest is
    // unchanged.
    auto covered = FileSystemScanner::droppingCoveredLargeFiles({
        candidate(ScanCategory::largeFiles, "/h/Library/Caches/app/blob"),
        candidate(ScanCategory::caches, "/h/Library/Caches/app"),
        candidate(ScanCategory::largeFiles, "/h/Library/Caches/application"),
        candidate(ScanCategory::largeFiles, "/h/Library"),
        candidate(ScanCategory::largeFiles, "/"),
    });
    EXPECT_EQ(test::names(covered), (std::vector<std::string>{"app", "application", "Library", "/"}));
}

// Categories are ordered by the text of their raw value, not by their place in the enum, so large
// files, leftovers and logs follow one another as l, o, g. Among the caches c2 leads with size 3,
// while c1 and c3, both of size 1, keep their input order, which takes a stable sort.
TEST(FileSystemScanner, SortsByCategoryNameThenSizeKeepingTies) {
    std::vector<ScanCandidate> list{
        candidate(ScanCategory::trash, "/t", 5),       candidate(ScanCategory::caches, "/c1", 1),
        candidate(ScanCategory::developer, "/d", 9),   candidate(ScanCategory::caches, "/c2", 3),
        candidate(ScanCategory::caches, "/c3", 1),     candidate(ScanCategory::largeFiles, "/l", 2),
        candidate(ScanCategory::installers, "/i", 2),  candidate(ScanCategory::leftovers, "/o", 2),
        candidate(ScanCategory::logs, "/g", 2),
    };
    FileSystemScanner::sortForSnapshot(list);
    EXPECT_EQ(test::names(list), (std::vector<std::string>{"c2", "c1", "c3", "d", "i", "l", "o", "g", "t"}));
}

TEST(FileSystemScanner, AFailedCategoryMakesThePartialSnapshotAndTheOthersStay) {
    DeveloperHome home;
    home.layOutEverything();
    FaultFs faults;
    // The fault strikes when the logs folder is examined, so a single category fails from inside
    // its own work and the rest of the home is read normally.
    faults.before(FaultFs::Operation::stat, home.path("Library/Logs"), [] { throw std::runtime_error("The disk went away."); });
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), {}, {}, {}, home.services());
    ScanSnapshot snapshot = scanner.scan(everything(), {});
    EXPECT_EQ(snapshot.status, ScanStatus::partial);
    ASSERT_EQ(snapshot.issues.size(), 1u);
    EXPECT_EQ(snapshot.issues.front().kind, ScanIssue::Kind::unreadable);
    EXPECT_EQ(snapshot.issues.front().title, "Could not finish logs and diagnostics");
    // The exception's own text becomes the detail, while the title names the category. No path is
    // given, as the issue concerns the category as a whole.
    EXPECT_EQ(snapshot.issues.front().detail, "The disk went away.");
    EXPECT_FALSE(snapshot.issues.front().redactedPath);
    EXPECT_FALSE(test::named(snapshot.candidates, "Editor"));
    EXPECT_TRUE(test::named(snapshot.candidates, "com.example.editor"));
    // A failed category still counts as scanned; only the status and the issue tell that it did
    // not finish.
    EXPECT_EQ(snapshot.scannedCategoryCount, 7);
}

TEST(FileSystemScanner, StoppingKeepsTheFinishedCategoriesAndEndsCancelled) {
    DeveloperHome home;
    home.layOutEverything();
    // Four categories wait in the gate until the stop. Eight workers leave room for the three
    // quick ones beside them; otherwise the count of 3 that triggers the stop might never be
    // reached.
    WorkerPool pool(8);
    ScanServices services = home.services();
    services.pool = &pool;
    const std::set<ScanCategory> quick{ScanCategory::caches, ScanCategory::logs, ScanCategory::installers};
    auto gate = [&](ScanCategory category, std::stop_token stop) {
        if (!quick.count(category)) waitForStop(stop);
    };
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), {}, {}, gate, services);
    std::stop_source stop;
    int reports = 0;
    ScanSnapshot snapshot = scanner.scan(
        everything(),
        [&](const ScanProgressState& p) {
            ++reports;
            // The count reaches 3 exactly when the three quick categories have been merged, since
            // the others cannot finish before the stop. Requesting it here also checks that the
            // scan can be stopped from within its own callback.
            if (p.completedCategories == 3) stop.request_stop();  // from inside the report
        },
        stop.get_token());
    EXPECT_EQ(reports, 4);  // the first, then one per finished category; none after the stop
    EXPECT_EQ(snapshot.status, ScanStatus::cancelled);
    EXPECT_EQ(snapshot.scannedCategoryCount, 3);
    for (const auto& c : snapshot.candidates) EXPECT_TRUE(quick.count(c.category)) << c.displayName;
    EXPECT_TRUE(test::named(snapshot.candidates, "Setup.DMG"));
    ASSERT_FALSE(snapshot.issues.empty());
    // The stop is recorded after any issues the finished categories brought, so it is looked for
    // at the end of the list.
    const ScanIssue& last = snapshot.issues.back();
    EXPECT_EQ(last.kind, ScanIssue::Kind::cancelled);
    EXPECT_EQ(last.title, "Scan stopped");
    EXPECT_EQ(last.detail, "Completed results are still available to review.");

    // A receiver that fails hears no more; the scan ends its jobs first.
    FileSystemScanner failing(home.home(), FileSystemScanScope::home(), {}, {}, {}, home.services());
    int heard = 0;
    EXPECT_THROW(failing.scan(everything(),
                              [&](const ScanProgressState&) {
                                  // The second report is the one for the first finished category,
                                  // so the receiver fails with six categories still unreported.
                                  // The exception must reach the caller of scan, and no further
                                  // report may follow.
                                  if (++heard == 2) throw std::runtime_error("receiver gone");
                              }),
                 std::runtime_error);
    EXPECT_EQ(heard, 2);
    EXPECT_GT(failing.cacheDiagnostics().entryCount, 0u);  // every outcome was merged

    // A gate that cancels a category ends the scan cancelled as well; one
    // that fails ends that category with its reason, never as "nothing found".
    const struct {
        // Each row gives what the trash gate throws, the status the scan must end with, and the
        // detail texts of all its issues in order. Comparing the full list also rules out
        // additional issues.
        const char* name;
        std::function<void()> refuse;
        ScanStatus status;
        std::vector<std::string> details;
    } gates[] = {
        {"cancelled", [] { throw CancellationError(); }, ScanStatus::cancelled,
         {"Completed results are still available to review."}},
        {"a read error", [] { throw PosixError(EIO, "/home/ann/.local/share/Trash"); }, ScanStatus::partial,
         {"Input/output error"}},
    };
    for (const auto& gate : gates) {
        SCOPED_TRACE(gate.name);
        FileSystemScanner refusing(home.home(), FileSystemScanScope::home(), {}, {},
                                   [&](ScanCategory category, std::stop_token) {
                                       if (category == ScanCategory::trash) gate.refuse();
                                   },
                                   home.services());
        ScanSnapshot refused = refusing.scan(everything(), {});
        EXPECT_EQ(refused.status, gate.status);
        std::vector<std::string> details;
        for (const ScanIssue& issue : refused.issues) details.push_back(issue.detail);
        EXPECT_EQ(details, gate.details);
        // A failed category counts as scanned and leaves all 7, while a cancelled one does not and
        // leaves 6. In both cases the trash item is absent and the other categories keep their
        // results.
        if (gate.status == ScanStatus::partial) {
            EXPECT_EQ(refused.issues[0].title, "Could not finish trash review");
            EXPECT_EQ(refused.issues[0].kind, ScanIssue::Kind::unreadable);
            EXPECT_EQ(refused.scannedCategoryCount, 7);
        } else {
            EXPECT_EQ(refused.scannedCategoryCount, 6);
        }
        EXPECT_FALSE(test::named(refused.candidates, "old report.pdf"));
        EXPECT_TRUE(test::named(refused.candidates, "film.mov"));
    }
}

// The clock is moved by hand to either side of the 300-second limit. Hits are counted per scan, so
// each check concerns only the scan just before it.
TEST(FileSystemScanner, ReusesMeasurementsForFiveMinutesUntilDiscarded) {
    DeveloperHome home;
    home.layOutEverything();
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), {}, {}, {}, home.services());
    scanner.scan(everything(), {});
    EXPECT_EQ(scanner.lastScanCacheHits(), 0);
    const auto entries = scanner.cacheDiagnostics().entryCount;
    EXPECT_GT(entries, 10u);

    home.clock().advance(120);
    ScanSnapshot again = scanner.scan(everything(), {});
    // At 120 seconds each stored entry is still fresh, so the hits must equal the number of
    // entries, with nothing measured afresh and nothing left unused.
    EXPECT_EQ(static_cast<std::size_t>(scanner.lastScanCacheHits()), entries);
    EXPECT_EQ(again.candidates.size(), 18u);

    scanner.discardMeasurements();
    EXPECT_EQ(scanner.cacheDiagnostics().entryCount, 0u);
    scanner.scan(everything(), {});
    EXPECT_EQ(scanner.lastScanCacheHits(), 0);

    // The scan after the discard filled the cache again at the current time, so these entries are
    // now 301 seconds old, one second past the limit.
    home.clock().advance(301);  // every entry has grown too old
    scanner.scan(everything(), {});
    EXPECT_EQ(scanner.lastScanCacheHits(), 0);
    // The oldest entry dates from this very scan, so the outdated ones were replaced and not
    // merely passed over.
    EXPECT_EQ(scanner.cacheDiagnostics().oldestEntry, home.clock().now());
}

TEST(FileSystemScanner, NamesThatAreNotUtf8AreReportedAndTheScanStillSaves) {
    DeveloperHome home;
    // The three bad names sit where the caches, the large files and the developer outputs are
    // found, so each of those categories meets one. A hex escape takes in every hex digit after
    // it, so the byte must be followed by something else, as the dot and the slash are here.
    home.folder("Library/Caches/caf\xe9", 8 * MiB, 30);
    home.folder("Library/Caches/com.example.fine", 8 * MiB, 30);
    home.file("Documents/\xff\xfe.mov", 600 * MiB, 30);
    home.folder("code/proj\x80/out", 110 * MiB, 30);
    home.cacheTag("code/proj\x80/out", "zig");
    home.age("code", 30);
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), {}, {}, {}, home.services());
    ScanSnapshot snapshot = scanner.scan(everything(), {});
    EXPECT_EQ(test::names(snapshot.candidates), std::vector<std::string>{"com.example.fine"});
    EXPECT_EQ(snapshot.status, ScanStatus::partial);
    std::vector<std::string> reported;
    for (const auto& issue : snapshot.issues) {
        EXPECT_EQ(issue.kind, ScanIssue::Kind::unreadable);
        reported.push_back(*issue.redactedPath);
    }
    // The issues arrive grouped by category, so they are sorted to compare them as plain text;
    // capitals come before small letters.
    std::sort(reported.begin(), reported.end());
    // Each invalid byte turns into one replacement character: the two bytes before ".mov" give
    // two, the single byte after "caf" gives one.
    EXPECT_EQ(reported, (std::vector<std::string>{"~/Documents/\uFFFD\uFFFD.mov", "~/Library/Caches/caf\uFFFD",
                                                  "~/code/proj\uFFFD/out"}));
    EXPECT_NO_THROW(json::decodeText<ScanSnapshot>(json::encodeTessik(snapshot)));
}

TEST(FileSystemScanner, BuildsACandidateForAPickedItemWithinThePersonsFolders) {
    DeveloperHome home;
    home.tree().makeDir("home/Documents/empty");
    home.file("Documents/report.pdf", 3 * MiB, 5);
    home.tree().symlink("/etc", "home/Documents/system-link");
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), {}, {}, {}, home.services());

    ScanCandidate empty = scanner.pickedCandidate(home.path("Documents/empty"));
    // An empty folder counts as one item, namely itself.
    EXPECT_EQ(empty.itemCount, 1);
    // A picked item is filed under large files whatever its size, and always asks for review.
    EXPECT_EQ(empty.category, ScanCategory::largeFiles);
    EXPECT_EQ(empty.safety, SafetyLevel::review);
    EXPECT_EQ(empty.reason, "You added this yourself.");
    EXPECT_EQ(empty.impact, "Moves all of it to Trash as one item. You can put it back from History.");
    EXPECT_EQ(test::labels(empty), (std::vector<std::string>{"Size", "Recovery", "Picked"}));
    EXPECT_EQ(test::evidence(empty, "Picked"), "By you, on the storage map");

    // The optional arguments replace the name taken from the path and the standard reason.
    ScanCandidate named = scanner.pickedCandidate(home.path("Documents/report.pdf"), "Quarterly report", "Agent said so");
    EXPECT_EQ(named.displayName, "Quarterly report");
    EXPECT_EQ(named.reason, "Agent said so");
    EXPECT_EQ(named.redactedPath, "~/Documents/report.pdf");
    EXPECT_GE(named.size, 3 * MiB);

    // In turn: the home folder itself, a path outside it, a path that stays inside as text but
    // leaves through a link, an item already in the Trash, and a name that is not UTF-8.
    for (const std::string& refused : {home.home(), std::string("/etc/passwd"), home.path("Documents/system-link/passwd"),
                                       home.trashFiles() + "/x", home.path("Documents/bad\xff")}) {
        try {
            scanner.pickedCandidate(refused);
            ADD_FAILURE() << refused << " was accepted";
        } catch (const TessikError& e) {
            EXPECT_EQ(e.kind(), TessikError::Kind::unsafePath) << refused;
        }
    }
    // The location is acceptable here, so a missing item surfaces as a system error and not as an
    // unsafe path.
    EXPECT_THROW(scanner.pickedCandidate(home.path("Documents/missing")), std::system_error);
}

}  // namespace
}  // namespace dravik
