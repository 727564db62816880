/*
 * Feeds hand-built page inputs to present() and checks the description of the cleanup page that
 * comes back: header, body, empty state, sections, notes and links. Tests start from ready(), a
 * connected, writable disk with usable results, and change the fields their case depends on. The
 * expected texts are exact, so a change of wording in the presentation has to be made here too.
 */
#include <gtest/gtest.h>

#include "CleanFixtures.h"
#include "screens/clean/CleanPagePresentation.h"

namespace dravik {
namespace {

using test::candidate;

// With no candidates this gives the page with nothing to clean. The scan completes at the same
// fixed moment as now, so its results have no age and the outcome does not depend on the real
// clock.
CleanPageInputs ready(std::vector<ScanCandidate> candidates = {}) {
    CleanPageInputs in;
    in.volume.name = "Computer";
    in.volume.isConnected = true;
    in.volume.isWritable = true;
    in.status = ScanStatus::ready;
    in.hasUsableResults = true;
    in.lastScanLabel = "Scanned 2 hours ago";
    in.now = test::kNow;
    in.completedAt = test::kNow;
    in.displayCandidates = std::move(candidates);
    return in;
}

// Keeps the order in which the section shows its groups, so comparing the titles checks the
// sorting as well.
std::vector<std::string> groupTitles(const CleanSectionPresentation& s) {
    std::vector<std::string> out;
    for (const auto& g : s.groups) out.push_back(g.title);
    return out;
}

TEST(CleanPagePresentation, HeaderFollowsScanAndResultState) {
    CleanPageInputs in = ready();
    in.status = ScanStatus::neverScanned;
    in.hasUsableResults = false;
    // The headline is set on purpose: having one is not enough for the header link, which stays
    // away while there are no usable results.
    in.storageStoryHeadline = "Storage use steady since 3:07 PM";
    auto never = present(in);
    EXPECT_EQ(never.header.title, "Cleanup");
    EXPECT_EQ(never.header.subtitle, "A careful path from scan to Trash");
    EXPECT_FALSE(never.header.scanAgain);
    EXPECT_FALSE(never.header.link);

    // The status is still neverScanned here, so a running scan takes precedence over it in both
    // header and body.
    in.isScanning = true;
    auto scanning = present(in);
    EXPECT_EQ(scanning.header.title, "Scanning Computer");
    EXPECT_EQ(scanning.header.subtitle, "Reading storage locally. No files will be changed.");
    EXPECT_EQ(scanning.body, CleanPageBody::scanning);
    // The scan is still running; this flag changes the title from "Scanning Computer" to one about
    // refreshing results.
    in.isRefreshingCleanupResults = true;
    EXPECT_EQ(present(in).header.title, "Refreshing cleanup results");

    CleanPageInputs done = ready();
    done.storageStoryHeadline = "Storage use steady since 3:07 PM";
    auto results = present(done);
    EXPECT_EQ(results.header.subtitle, "Scanned 2 hours ago");
    // Fatal, because the optional is dereferenced on the next lines.
    ASSERT_TRUE(results.header.scanAgain);
    EXPECT_EQ(results.header.scanAgain->help, "Scan Computer again for current results");
    EXPECT_EQ(results.header.scanAgain->symbol, "arrow.clockwise");
    ASSERT_TRUE(results.header.link);
    EXPECT_EQ(results.header.link->title, "Storage use steady since 3:07 PM");
    EXPECT_EQ(results.header.link->help, "See what changed in Storage Story");

    done.hasLatestCleanup = true;  // a completion shows: neither the link nor "Scan again"
    EXPECT_FALSE(present(done).header.link);
    EXPECT_FALSE(present(done).header.scanAgain);
}

// Precedence runs from a disconnected disk, to a finished cleanup, to the results. Several inputs
// match more than one row, so reordering the checks in present() would change what these cases
// show.
TEST(CleanPagePresentation, TheFirstMatchingBodyRowWins) {
    CleanPageInputs unplugged = ready();
    unplugged.volume.isConnected = false;
    unplugged.hasLatestCleanup = true;  // the reconnect state still wins
    auto reconnect = present(unplugged);
    EXPECT_EQ(reconnect.body, CleanPageBody::reconnect);
    ASSERT_TRUE(reconnect.emptyState);
    EXPECT_EQ(reconnect.emptyState->title, "Reconnect Computer");
    EXPECT_EQ(reconnect.emptyState->symbol, "externaldrive.badge.exclamationmark");
    // This state has no button, unlike the never-scanned and failed ones below, which both offer a
    // scan.
    EXPECT_FALSE(reconnect.emptyState->actionTitle);
    EXPECT_EQ(reconnect.emptyState->minimumHeight, 500);

    CleanPageInputs completed = ready();
    completed.hasLatestCleanup = true;
    EXPECT_EQ(present(completed).body, CleanPageBody::completion);
    completed.hasPresentedSheetPlan = true;  // the review sheet shows the plan: the results stay
    EXPECT_EQ(present(completed).body, CleanPageBody::review);

    CleanPageInputs never = ready();
    never.status = ScanStatus::neverScanned;
    // ready() starts with usable results, so the status and this flag both have to change to
    // describe a disk without any.
    never.hasUsableResults = false;
    auto first = present(never);
    EXPECT_EQ(first.body, CleanPageBody::neverScanned);
    EXPECT_EQ(first.emptyState->actionTitle, "Scan Computer");
    EXPECT_EQ(first.emptyState->action, CleanAction::manualScan);

    CleanPageInputs failed = ready();
    failed.status = ScanStatus::failed;
    failed.hasUsableResults = false;
    auto retry = present(failed);
    EXPECT_EQ(retry.body, CleanPageBody::failed);
    EXPECT_EQ(retry.emptyState->title, "The scan couldn’t finish");
    EXPECT_EQ(retry.emptyState->actionTitle, "Try scanning again");
    EXPECT_TRUE(retry.sections.empty());
}

TEST(CleanPagePresentation, UsableResultsWithNothingShowTheNothingToCleanCard) {
    CleanPageInputs in = ready();
    // Being read-only does not replace the card: the notice appears alongside it, even with
    // nothing to clean.
    in.volume.isWritable = false;
    auto p = present(in);
    ASSERT_TRUE(p.nothingToClean);
    EXPECT_EQ(p.nothingToClean->title, "Nothing to clean right now");
    EXPECT_EQ(p.nothingToClean->actionTitle, "Explore storage");
    EXPECT_EQ(p.nothingToClean->action, CleanAction::exploreStorage);
    ASSERT_TRUE(p.readOnlyNotice);
    EXPECT_EQ(p.readOnlyNotice->title, "This disk is read-only");
    // The history is empty, so there is no link to past cleanups.
    EXPECT_FALSE(p.pastCleanups);
}

// Six items go three ways. Caches and Logs are safe and land in the first section; the two Docker
// files go to the note; Old app needs review, and Kept cache joins it in the second section
// although it is safe.
TEST(CleanPagePresentation, PicksGoToReadyManagedItemsToTheNoteAndTheRestToYourCall) {
    ScanCandidate picked = candidate("Caches", ScanCategory::caches, 5'000'000);
    ScanCandidate unticked = candidate("Logs", ScanCategory::logs, 1'000'000);  // picked even when unticked
    ScanCandidate review = candidate("Old app", ScanCategory::leftovers, 9'000'000, SafetyLevel::review);
    ScanCandidate kept = candidate("Kept cache", ScanCategory::caches, 2'000'000);
    ScanCandidate docker = candidate("Docker.raw", ScanCategory::largeFiles, 64'000'000'000, SafetyLevel::protected_);
    ScanCandidate dockerTwin = candidate("com.docker.docker", ScanCategory::largeFiles, 1'000'000'000,
                                         SafetyLevel::protected_);
    CleanPageInputs in = ready({review, docker, picked, kept, unticked, dockerTwin});
    // Matched by path, and this alone moves the item out of the picked section: it has the same
    // category and safety level as Caches.
    in.keptPaths = {kept.path};
    // Logs is left out of the selection, yet still counts among the two candidates expected in the
    // first section.
    in.selectedIDs = {picked.id};
    auto p = present(in);
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.sections[0].title, "Safe to clean");
    EXPECT_EQ(p.sections[0].subtitle, "Picked for you");
    ASSERT_EQ(p.sections[0].groups.size(), 1u);
    // Caches and logs share one group, so two categories give a single group with two candidates.
    EXPECT_EQ(p.sections[0].groups[0].candidates.size(), 2u);
    EXPECT_EQ(p.sections[1].title, "Needs your review");
    // The 9 MB of leftovers come ahead of the 2 MB kept cache.
    EXPECT_EQ(groupTitles(p.sections[1]), (std::vector<std::string>{"Leftovers from deleted apps", "App caches & logs"}));
    EXPECT_EQ(p.sections[1].groups[1].candidates[0]->displayName, "Kept cache");
    // The key includes the section as well as the title, so a group with the same title in another
    // section can be expanded separately.
    EXPECT_EQ(p.sections[1].groups[1].expansionKey, "yourCall-App caches & logs");
    ASSERT_TRUE(p.managedNote);
    // One sentence covers both Docker files, with their sizes added: 64 GB + 1 GB = 65 GB in
    // decimal units.
    EXPECT_EQ(p.managedNote->text,
              "Docker’s disk image (65 GB) holds your images, containers and volumes, so it never goes to Trash.");

    // Only managed items: the note alone.
    auto onlyManaged = present(ready({docker}));
    // A managed item makes no section, but it is enough to keep the nothing-to-clean card away.
    EXPECT_TRUE(onlyManaged.sections.empty());
    EXPECT_TRUE(onlyManaged.managedNote);
    EXPECT_FALSE(onlyManaged.nothingToClean);
}

TEST(CleanPagePresentation, ARepeatedIdFromADamagedScanKeepsBothRowsInTheirOwnSections) {
    ScanCandidate safe = candidate("safe", ScanCategory::caches, 2);
    ScanCandidate twin = candidate("protected twin", ScanCategory::caches, 1, SafetyLevel::protected_);
    // The two now differ in safety but not in id. Sorting items into sections by id alone would
    // treat them as one, putting both in the same section or losing a row.
    twin.id = safe.id;
    auto p = present(ready({safe, twin}));
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.sections[0].groups[0].candidates.size(), 1u);
    EXPECT_EQ(p.sections[1].groups[0].candidates.size(), 1u);
    EXPECT_EQ(p.sections[1].groups[0].candidates[0]->displayName, "protected twin");
}

TEST(CleanPagePresentation, PastCleanupsCountReceiptsAndThoseStillInTheTrash) {
    // Builds a page whose history has one record per given state and returns the link's detail
    // text, or "none" when the page has no link.
    const auto detail = [](std::vector<RecoveryState> states) {
        CleanPageInputs in = ready();
        for (RecoveryState s : states) {
            CleanupRecord r;
            r.recoveryState = s;
            in.selectedVolumeHistory.push_back(r);
        }
        auto p = present(in);
        return p.pastCleanups ? p.pastCleanups->detail : std::string("none");
    };
    EXPECT_EQ(detail({}), "none");
    // A restored cleanup still counts as a cleanup but has nothing left in the Trash, so the
    // second half of the text is dropped. One receipt also takes the singular.
    EXPECT_EQ(detail({RecoveryState::restored}), "1 cleanup");
    // Partial and available both count as still in the Trash and unavailable does not, which gives
    // 2 of 3.
    EXPECT_EQ(detail({RecoveryState::partial, RecoveryState::available, RecoveryState::unavailable}),
              "3 cleanups · 2 still in Trash");
    // Called directly, the link function does accept an empty history; leaving the link out in
    // that case is up to present().
    EXPECT_EQ(presentPastCleanupsLink({}).detail, "0 cleanups");
}

}  // namespace
}  // namespace dravik
