/*
 * Checks the presentation values behind the Clean page's scan progress, status row, unscanned
 * notice, limitations sheet and completion card, without creating a widget. The inputs are built
 * in memory, many of them by issue, partialWith and moved, then passed to a present function or a
 * constructor, and the resulting texts, symbols, tints and flags are compared with exact values.
 * Progress rows are read by position, so the tests depend on the order caches, logs, installers,
 * Trash, leftovers, large files, developer. The tests share no state: variants come from a table
 * or from changing one field of a base input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "CleanFixtures.h"
#include "core/SharedFormatters.h"
#include "screens/clean/CleanupStatusRowPresentation.h"
#include "screens/clean/CompletionCardPresentation.h"
#include "screens/clean/ScanLimitationsPresentation.h"
#include "screens/clean/ScanProgressPresentation.h"
#include "screens/clean/ScanSnapshotLimits.h"

namespace dravik {
namespace {

using test::candidate;

// The path is what a row shows when there is one. Pass std::nullopt to exercise the fallback to
// the title, which is "Mail" unless the caller gives another.
ScanIssue issue(ScanIssue::Kind kind, std::optional<std::string> path, std::string title = "Mail") {
    return ScanIssue{Uuid::random(), kind, std::move(title), "detail", std::move(path)};
}

// Builds a partial snapshot whose issues are exclusively read limits, so the number passed in is
// also the number of unscanned locations the texts must report. Zero gives a partial snapshot with
// no issues.
ScanSnapshot partialWith(std::size_t readLimits) {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.status = ScanStatus::partial;
    // Even positions are permission-denied and odd ones unreadable, so two or more issues cover
    // both kinds. The index in the path keeps the locations distinct.
    for (std::size_t i = 0; i < readLimits; ++i)
        s.issues.push_back(issue(i % 2 ? ScanIssue::Kind::unreadable : ScanIssue::Kind::permissionDenied,
                                 "~/Library/Place " + std::to_string(i)));
    return s;
}

// A skipped category still needs a reason on its row. Trash exists as a category on the startup
// volume alone, so on another volume that reason wins even over an exclusion. Large files have no
// such tie, and there the exclusion decides on both kinds of volume.
TEST(ScanRowState, SkippedCategoriesByVolumeExclusionAndLargeFiles) {
    ScanProgressState progress;
    // Both categories are skipped in every table row, so the differences in the expected state
    // come from the volume and the exclusion, not from progress.
    progress.skippedCategories = {ScanCategory::trash, ScanCategory::largeFiles};
    struct Row {
        ScanCategory category;
        bool startup;
        bool excluded;
        ScanRowState expected;
    };
    // Covers the four combinations of startup and excluded for each of the two categories. For
    // example, Trash with startup false and excluded true is startupOnly, while large files with
    // the same flags is excluded.
    const Row rows[] = {
        {ScanCategory::trash, true, false, ScanRowState::skipped},
        {ScanCategory::trash, true, true, ScanRowState::excluded},
        {ScanCategory::trash, false, false, ScanRowState::startupOnly},
        {ScanCategory::trash, false, true, ScanRowState::startupOnly},
        {ScanCategory::largeFiles, true, false, ScanRowState::skipped},
        {ScanCategory::largeFiles, true, true, ScanRowState::excluded},
        {ScanCategory::largeFiles, false, false, ScanRowState::skipped},
        {ScanCategory::largeFiles, false, true, ScanRowState::excluded},
    };
    for (const Row& row : rows) {
        // Holds at most the row's own category, so an exclusion of some other category cannot
        // influence the result.
        std::set<ScanCategory> excluded;
        if (row.excluded) excluded.insert(row.category);
        EXPECT_EQ(scanRowState(row.category, &progress, row.startup, excluded), row.expected)
            << displayTitle(row.category) << " startup " << row.startup << " excluded " << row.excluded;
    }
    // A null progress means that no report has come in yet. The row then waits, whatever the
    // volume is.
    EXPECT_EQ(scanRowState(ScanCategory::caches, nullptr, true, {}), ScanRowState::waiting);
}

// With a null progress there is no total to read, yet the counter and the bar's text must already
// show seven categories and the rows must already be there, so the card does not change shape when
// the first report arrives.
TEST(ScanProgressPresentation, BeforeTheFirstReport) {
    const ScanProgressPresentation p = presentScanProgress(nullptr, true, {});
    EXPECT_EQ(p.headline, "Starting the scan");
    EXPECT_EQ(p.counter, "0 / 7");
    EXPECT_EQ(p.fraction, 0);
    EXPECT_EQ(p.barValue, "0 of 7 categories complete");
    for (const ScanCategoryRowPresentation& row : p.rows) {
        EXPECT_EQ(row.state, ScanRowState::waiting);
        EXPECT_EQ(row.symbol, "circle");
        EXPECT_EQ(row.stateDetail, "Waiting");
        EXPECT_EQ(row.trailing, ScanCategoryRowPresentation::Trailing::none);
    }
    // Pins the first and last titles, because the other tests here address rows by index and would
    // check the wrong category if the order changed.
    EXPECT_EQ(p.rows[0].title, "Application caches");
    EXPECT_EQ(p.rows[6].title, "Developer build files");
}

// Separates two denominators. The bar follows the reported total, so 2 of 5 gives 0.4, while the
// counter beside it is written against the seven rows and reads "2 / 7".
TEST(ScanProgressPresentation, CountsTheBarAndTheRowsFindings) {
    ScanProgressState progress;
    progress.category = ScanCategory::installers;
    progress.completedCategories = 2;
    progress.totalCategories = 5;
    // Sizes are decimal: 500 MB + 600 MB + 400 MB is 1.5 GB over three caches, and the single log
    // of 1,000 bytes reads as 1 KB. Findings are grouped per category even though they arrive in
    // one list.
    progress.candidates = {candidate("a", ScanCategory::caches, 500'000'000),
                           candidate("b", ScanCategory::caches, 600'000'000),
                           candidate("c", ScanCategory::caches, 400'000'000),
                           candidate("d", ScanCategory::logs, 1'000)};
    const ScanProgressPresentation p = presentScanProgress(&progress, true, {});
    EXPECT_EQ(p.headline, "Finding old installers");
    EXPECT_DOUBLE_EQ(p.fraction, 0.4);
    EXPECT_EQ(p.counter, "2 / 7");
    EXPECT_EQ(p.barValue, "2 of 5 categories complete");

    // With two categories completed and installers current, rows 0 and 1 are complete, row 2 is
    // active and row 3 still waits.
    const ScanCategoryRowPresentation& caches = p.rows[0];
    EXPECT_EQ(caches.state, ScanRowState::complete);
    EXPECT_EQ(caches.symbol, "checkmark");
    EXPECT_EQ(caches.symbolColor, TXColor::accentDeep);
    EXPECT_EQ(caches.trailingText, "3 · 1.5 GB");
    EXPECT_EQ(caches.accessibilitySummary, "Complete. 3 findings totaling 1.5 GB.");
    EXPECT_EQ(p.rows[1].accessibilitySummary, "Complete. 1 findings totaling 1 KB.") << "still findings for one";
    EXPECT_EQ(p.rows[2].state, ScanRowState::active);
    EXPECT_EQ(p.rows[2].trailing, ScanCategoryRowPresentation::Trailing::spinner);
    EXPECT_EQ(p.rows[2].accessibilitySummary, "Scanning. Finding old installers.");
    EXPECT_EQ(p.rows[3].accessibilitySummary, "Waiting.");
}

// Reports with impossible figures must not push the bar out of its 0 to 1 range or overflow a byte
// sum.
TEST(ScanProgressPresentation, OddFiguresStayInRange) {
    ScanProgressState over;
    // 9 of 7 would be about 1.29 of the bar, and the fraction is held at 1.
    over.completedCategories = 9;
    over.totalCategories = 7;
    // The first size is already the largest 64-bit value, so adding 5 would be signed overflow,
    // which is undefined behaviour. The row's sum has to stop at the maximum instead.
    over.candidates = {candidate("huge", ScanCategory::largeFiles, std::numeric_limits<std::int64_t>::max()),
                       candidate("more", ScanCategory::largeFiles, 5)};
    const ScanProgressPresentation p = presentScanProgress(&over, true, {});
    EXPECT_EQ(p.fraction, 1);
    EXPECT_EQ(p.rows[5].findingsBytes, std::numeric_limits<std::int64_t>::max()) << "the sum saturates";
    ScanProgressState none;
    // A total of zero must not be divided by. The fraction is 0, the same as before the first
    // report.
    none.totalCategories = 0;
    EXPECT_EQ(presentScanProgress(&none, true, {}).fraction, 0);
}

// The same skipped Trash row is explained differently depending on the volume, so one progress is
// presented twice with other arguments.
TEST(ScanProgressPresentation, SkippedRowsTellWhy) {
    ScanProgressState progress;
    progress.completedCategories = 7;
    progress.totalCategories = 7;
    progress.skippedCategories = {ScanCategory::trash, ScanCategory::largeFiles, ScanCategory::developer};
    // Passing false makes this a volume other than the startup one. Trash then gets the
    // startup-only text, and large files, which are in the exclusion set, read as excluded.
    const ScanProgressPresentation external = presentScanProgress(&progress, false, {ScanCategory::largeFiles});
    EXPECT_EQ(external.rows[3].trailingText, "Startup only");
    EXPECT_EQ(external.rows[3].stateDetail, "Startup-volume category · Not scanned here");
    EXPECT_EQ(external.rows[5].trailingText, "Excluded");
    // On the startup volume Trash is neither excluded nor out of place, so its text points to the
    // setting that enables it. Developer is now the excluded one.
    const ScanProgressPresentation startup = presentScanProgress(&progress, true, {ScanCategory::developer});
    EXPECT_EQ(startup.rows[3].trailingText, "Not scanned");
    // The switches of the optional categories are in Settings' Scanning pane; Explore has none.
    EXPECT_EQ(startup.rows[3].stateDetail, "Optional · Enable in Settings › Scanning");
    EXPECT_EQ(startup.rows[6].stateDetail, "Excluded in Settings");
    EXPECT_EQ(startup.rows[6].accessibilitySummary, "Excluded in Settings.");
    // Caches were not skipped and have no candidates. A completed row without findings says so in
    // words rather than showing a zero count and size.
    EXPECT_EQ(startup.rows[0].trailingText, "Nothing found");
}

// A read limit is a location the scan was refused or could not read. Unavailable locations and
// cancellations are issues too, but they must not raise the count in the title.
TEST(ScanSnapshotLimits, ReadLimitsTitleAndEnabledCategories) {
    ScanSnapshot s;
    // One issue of each of the four kinds, with distinct paths, so the two checked below show
    // which kinds pass the filter and that their order is kept.
    s.issues = {issue(ScanIssue::Kind::permissionDenied, "~/a"), issue(ScanIssue::Kind::unreadable, "~/b"),
                issue(ScanIssue::Kind::unavailable, "~/c"), issue(ScanIssue::Kind::cancelled, "~/d")};
    const auto limits = readLimitIssues(s);
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(*limits[0]->redactedPath, "~/a");
    EXPECT_EQ(*limits[1]->redactedPath, "~/b");
    EXPECT_EQ(unscannedLocationsTitle(s), "2 locations weren’t scanned");
    // Keeps just the permission-denied issue, which brings out the singular noun and verb. Zero,
    // checked next, takes the plural again.
    s.issues.resize(1);
    EXPECT_EQ(unscannedLocationsTitle(s), "1 location wasn’t scanned");
    s.issues.clear();
    EXPECT_EQ(unscannedLocationsTitle(s), "0 locations weren’t scanned");
    // The number is written without a thousands separator, unlike the skipped-items count on the
    // completion card, which is grouped.
    EXPECT_EQ(unscannedLocationsTitle(partialWith(1234)), "1234 locations weren’t scanned") << "no grouping";

    // The enabled categories are the full list minus the skipped ones, still in display order:
    // seven minus Trash and developer leaves these five.
    s.skippedCategories = {ScanCategory::trash, ScanCategory::developer};
    EXPECT_EQ(enabledScanCategories(s), (std::vector<ScanCategory>{ScanCategory::caches, ScanCategory::logs,
                                                                    ScanCategory::installers, ScanCategory::leftovers,
                                                                    ScanCategory::largeFiles}));
}

// Walks through the four combinations: neither part, title alone, both, action alone. A title
// without an action would be a dead link, and an action without a title would have nothing to
// click.
TEST(CleanupStatusRowPresentation, ALinkNeedsBothTitleAndAction) {
    CleanupStatusRowPresentation row{"pause.circle", "Scan stopped", "3 of 7", TXColor::review, std::nullopt, {}};
    EXPECT_FALSE(row.showsButton());
    row.actionTitle = "Finish scan";
    EXPECT_FALSE(row.showsButton());
    row.action = [] {};
    EXPECT_TRUE(row.showsButton());
    row.actionTitle.reset();
    EXPECT_FALSE(row.showsButton());
}

// The title depends on the snapshot alone and stays the same in each row. The advice picks the
// symbol, the tint, the detail and what the button does.
TEST(UnscannedNoticePresentation, ByAdvice) {
    const ScanSnapshot s = partialWith(2);
    struct Row {
        std::optional<ScanAccessAdvice> advice;
        std::string symbol;
        std::string detail;
        TXColor tint;
        std::optional<std::string> actionTitle;
        UnscannedNoticeAction action;
    };
    // No advice yet means no button, and the findings text fills the detail. Granting access keeps
    // that text, while the other three replace it. staysPrivate is the one case with a lock and
    // the quieter tint, since there is nothing for the user to fix.
    const Row rows[] = {
        {std::nullopt, "exclamationmark.shield", "4 findings left", TXColor::review, std::nullopt,
         UnscannedNoticeAction::none},
        {ScanAccessAdvice::grantAccess, "exclamationmark.shield", "4 findings left", TXColor::review, "Review access…",
         UnscannedNoticeAction::review},
        {ScanAccessAdvice::reopen, "exclamationmark.shield", "Access settings changed. Reopen Dravik to use them.",
         TXColor::review, "Reopen Dravik", UnscannedNoticeAction::relaunch},
        {ScanAccessAdvice::scanAgain, "exclamationmark.shield", "Dravik can read them now.", TXColor::review,
         "Rescan", UnscannedNoticeAction::scanAgain},
        {ScanAccessAdvice::staysPrivate, "lock.shield", "The system keeps them to itself, even from Dravik.",
         TXColor::secondary, "Details…", UnscannedNoticeAction::review},
    };
    for (const Row& row : rows) {
        // "Rescan" is the caller's label for scanning again, so it may appear on the scanAgain row
        // and nowhere else. The other button titles are the notice's own.
        const UnscannedNoticePresentation p = presentUnscannedNotice(s, row.advice, "4 findings left", "Rescan");
        EXPECT_EQ(p.title, "2 locations weren’t scanned");
        EXPECT_EQ(p.symbol, row.symbol);
        EXPECT_EQ(p.detail, row.detail);
        EXPECT_EQ(p.tint, row.tint);
        EXPECT_EQ(p.actionTitle, row.actionTitle);
        EXPECT_EQ(p.action, row.action);
    }
}

TEST(ScanLimitationsPresentation, ListsSixIssuesAndCountsTheRest) {
    // Six is the list's limit: 6 issues leave no remainder line, 7 give "1 more location" in the
    // singular, and 10,000 give 9994, again without grouping. The first pair spells out its type
    // so that the braces after it convert to the same one.
    for (const auto& [count, more] : {std::pair<std::size_t, std::optional<std::string>>{0, std::nullopt},
                                      {6, std::nullopt},
                                      {7, "+ 1 more location"},
                                      {8, "+ 2 more locations"},
                                      {10'000, "+ 9994 more locations"}}) {
        const ScanLimitationsPresentation p = presentScanLimitations(partialWith(count), ScanAccessAdvice::grantAccess, true);
        EXPECT_EQ(p.issues.size(), std::min<std::size_t>(count, 6)) << count;
        EXPECT_EQ(p.moreLocations, more) << count;
    }
    ScanSnapshot s = partialWith(0);
    // An issue without a path is shown by its title, with the row's third value false; one with a
    // path sets it to true. Symbol and status follow the kind.
    s.issues = {issue(ScanIssue::Kind::unavailable, "~/gone"), issue(ScanIssue::Kind::unreadable, std::nullopt, "Photos"),
                issue(ScanIssue::Kind::permissionDenied, "~/Library/Mail")};
    const ScanLimitationsPresentation p = presentScanLimitations(s, ScanAccessAdvice::grantAccess, true);
    ASSERT_EQ(p.issues.size(), 2u) << "an unavailable location is not a read limit";
    EXPECT_EQ(p.issues[0], (ScanLimitationsPresentation::IssueRow{"exclamationmark.triangle", "Photos", false, "Unreadable"}));
    EXPECT_EQ(p.issues[1], (ScanLimitationsPresentation::IssueRow{"lock", "~/Library/Mail", true, "Access limited"}));
}

TEST(ScanLimitationsPresentation, FindingsSentenceAndCategories) {
    ScanSnapshot s = partialWith(1);
    for (const auto& [n, sentence] : {std::pair<int, std::string>{0, "0 findings"}, {1, "1 finding"}, {2, "2 findings"}}) {
        // Fills the list with n copies of one candidate, so the sentence counts entries, and 1
        // gives the singular.
        s.candidates.assign(n, candidate("x", ScanCategory::caches, 1));
        EXPECT_EQ(presentScanLimitations(s, ScanAccessAdvice::grantAccess, true).findingsSentence,
                  sentence + " from readable locations in these enabled scan areas:");
    }
    // Nothing is skipped so far, so there is no "Not enabled" line at all rather than an empty
    // one.
    EXPECT_FALSE(presentScanLimitations(s, ScanAccessAdvice::grantAccess, true).notEnabled);
    // Skipping every category is the extreme case: the enabled list is empty and the line names
    // all seven titles in display order.
    s.skippedCategories.assign(kAllScanCategories.begin(), kAllScanCategories.end());
    const ScanLimitationsPresentation all = presentScanLimitations(s, ScanAccessAdvice::grantAccess, true);
    EXPECT_TRUE(all.enabledCategories.empty());
    EXPECT_EQ(all.notEnabled, "Not enabled: Application caches, Logs and diagnostics, Old installers, Trash review, "
                              "Application leftovers, Large personal files, Developer build files");
}

// Without a desktop page that grants folder access (Linux) no button would
// open one: the sheet offers what can be done instead.
TEST(ScanLimitationsPresentation, ButtonsByAdviceAndDesktopAndWhichCloseTheSheet) {
    using A = ScanLimitationsPresentation::Action;
    struct Expected {
        std::string title;
        bool primary;
        A action;
        bool closes;
    };
    struct Case {
        ScanAccessAdvice advice;
        bool canOpenSettings;
        std::vector<Expected> buttons;
    };
    // The same button in two weights. It is primary when scanning again is the main thing to do
    // and secondary beside a better step, or when another scan is unlikely to read more.
    const Expected scanAgain{"Scan again", false, A::scanAgain, true};
    const Expected scanAgainFirst{"Scan again", true, A::scanAgain, true};
    const Expected reopen{"Reopen Dravik", true, A::reopen, true};
    // Button order matters as well as content. With a settings page, reopen lists Open Settings
    // first and the primary button last; without one, that button disappears and the rest stays.
    // Opening the settings is the one action that leaves the sheet up, because the user comes back
    // to it afterwards.
    const std::vector<Case> table = {
        {ScanAccessAdvice::grantAccess, true, {scanAgain, {"Open Settings…", true, A::openFullDiskAccess, false}}},
        {ScanAccessAdvice::grantAccess, false, {scanAgainFirst}},
        {ScanAccessAdvice::reopen, true, {{"Open Settings…", false, A::openFullDiskAccess, false}, reopen}},
        {ScanAccessAdvice::reopen, false, {reopen}},
        {ScanAccessAdvice::scanAgain, true, {scanAgainFirst}},
        {ScanAccessAdvice::scanAgain, false, {scanAgainFirst}},
        {ScanAccessAdvice::staysPrivate, true, {scanAgain}},
        {ScanAccessAdvice::staysPrivate, false, {scanAgain}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.advice.value)) + (c.canOpenSettings ? " with" : " without"));
        const ScanLimitationsPresentation p = presentScanLimitations(partialWith(1), c.advice, c.canOpenSettings);
        // Has to be an ASSERT, since the loop below indexes the presented buttons by the expected
        // count.
        ASSERT_EQ(p.buttons.size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(p.buttons[i].title, c.buttons[i].title);
            EXPECT_EQ(p.buttons[i].primary, c.buttons[i].primary);
            EXPECT_EQ(p.buttons[i].action, c.buttons[i].action);
            EXPECT_EQ(p.buttons[i].closesSheet, c.buttons[i].closes);
        }
    }
    // Index 1 is the reopen button here, because with a settings page Open Settings comes before
    // it.
    EXPECT_EQ(presentScanLimitations(partialWith(1), ScanAccessAdvice::reopen, true).buttons[1].tooltip,
              "Quit and open Dravik again so the system applies the new access");
    EXPECT_EQ(presentScanLimitations(partialWith(1), ScanAccessAdvice::grantAccess, false).explanation,
              "The findings already shown are usable. For a more complete result, make these locations readable to "
              "your account and scan again.");
}

// The base case for the completion card: 2 GB in three items moved from a connected volume with 50
// GB free, still recoverable and without failures. Each test takes its own copy and changes just
// the fields it is about.
CompletionCardInputs moved() {
    CompletionCardInputs in;
    in.record.id = Uuid::random();
    in.record.movedBytes = 2'000'000'000;
    in.record.movedItemCount = 3;
    in.record.movedLocationCount = 3;
    // Three default recovery items match the moved item count, so nothing looks partly
    // recoverable.
    in.record.recoveryItems.resize(3);
    in.record.recoveryState = RecoveryState::available;
    in.record.volumeName = "Computer";
    in.selectedVolume.name = "Computer";
    in.selectedVolume.available = 50'000'000'000;
    in.recordVolumeConnected = true;
    return in;
}

TEST(CompletionCardPresentation, SecondaryButtonsAndWhenTheyWork) {
    const CompletionCardPresentation done(moved());
    ASSERT_EQ(done.secondary.size(), 2u);
    EXPECT_EQ(done.secondary[0].title, "Empty Trash…");
    EXPECT_EQ(done.secondary[1].title, "Undo");
    EXPECT_EQ(done.secondary[1].accessibilityLabel, "Undo cleanup");
    EXPECT_TRUE(done.secondary[0].enabled && done.secondary[1].enabled && done.actionsEnabled);
    EXPECT_EQ(done.symbol, "checkmark");

    // Undo has to write the items back to the volume they came from, so a disconnected volume
    // disables it. Emptying the Trash stays available.
    CompletionCardInputs gone = moved();
    gone.recordVolumeConnected = false;
    EXPECT_FALSE(CompletionCardPresentation(gone).secondary[1].enabled) << "undo needs the disk";
    EXPECT_TRUE(CompletionCardPresentation(gone).secondary[0].enabled);

    // Iterates over pointers to members, setting one flag at a time on a fresh input, so each flag
    // is shown to be enough by itself to disable Empty Trash and to leave Undo alone.
    for (auto busy : {&CompletionCardInputs::isScanning, &CompletionCardInputs::maintainIsWorking,
                      &CompletionCardInputs::hasActivePlan}) {
        CompletionCardInputs in = moved();
        in.*busy = true;
        const CompletionCardPresentation p(in);
        EXPECT_FALSE(p.secondary[0].enabled);
        EXPECT_TRUE(p.secondary[1].enabled);
    }
    // A cleanup activity already running is stronger than those flags: it disables the actions as
    // a whole, not a single button.
    CompletionCardInputs running = moved();
    running.activity = CleanupActivity::restoring;
    EXPECT_FALSE(CompletionCardPresentation(running).actionsEnabled);
}

TEST(CompletionCardPresentation, FactsExtraRoomAndProblems) {
    CompletionCardInputs in = moved();
    // Room is the moved bytes divided by the daily pace: 2 GB at 1 GB a day gives two more days.
    in.runway.paceBytesPerDay = 1'000'000'000;
    const CompletionCardPresentation p(in);
    EXPECT_EQ(p.factsLine, "3 items · Computer · 2 more days of room");
    EXPECT_TRUE(p.problemsTitle.empty());

    // Such a low pace is treated as none. Dividing by it would promise about twenty days of room.
    in.runway.paceBytesPerDay = 99'999'999;
    EXPECT_EQ(CompletionCardPresentation(in).factsLine, "3 items · Computer") << "no pace, no extra room";
    // 2 GB at 5 GB a day is 0.4 of a day, which is put in words instead of being rounded to zero
    // days.
    in.runway.paceBytesPerDay = 5'000'000'000;
    EXPECT_EQ(CompletionCardPresentation(in).factsLine, "3 items · Computer · Less than a day more");

    // Items were still moved, so the failures make the result partial: the mark and tone change
    // and a problems title appears. Four digits are needed to see the grouping, which the last
    // line pins to a comma.
    for (int i = 0; i < 1204; ++i) in.record.failures.push_back({Uuid::random(), "item", "in use"});
    const CompletionCardPresentation partial(in);
    EXPECT_EQ(partial.symbol, "exclamationmark");
    EXPECT_EQ(partial.toneColor, TXColor::review);
    EXPECT_EQ(partial.problemsTitle, "Show what was skipped (" + SharedFormatters::shared().count(1204) + ")");
    EXPECT_EQ(SharedFormatters::shared().count(1204), "1,204");
}

TEST(CompletionCardPresentation, EmptiedAndRestoredOfferNoSecondaryAction) {
    CompletionCardInputs emptied = moved();
    // The recovery state still says available. The emptying result has to override it, because
    // what was in the Trash can no longer be put back.
    emptied.trashResult = TrashEmptyingResult::emptied();
    const CompletionCardPresentation e(emptied);
    EXPECT_EQ(e.outcome.title, "Trash emptied");
    EXPECT_EQ(e.outcome.detail, "Computer has 50 GB free. These items can’t be restored now.");
    // Free space is known just for a connected volume, so the sentence about it is dropped. The
    // presentation e was built before this change and is still the connected case.
    emptied.selectedVolume.isConnected = false;
    EXPECT_EQ(CompletionCardPresentation(emptied).outcome.detail, "These items can’t be restored now.");
    EXPECT_TRUE(e.secondary.empty());
    EXPECT_TRUE(e.factsLine.empty());

    CompletionCardInputs restored = moved();
    restored.record.recoveryState = RecoveryState::restored;
    restored.record.restoredAt = test::kNow;
    const CompletionCardPresentation r(restored);
    EXPECT_EQ(r.symbol, "arrow.uturn.backward");
    EXPECT_TRUE(r.secondary.empty());
}

}  // namespace
}  // namespace dravik
