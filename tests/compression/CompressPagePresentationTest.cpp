// What the Compress page shows for each state of the compression model:
// header, cards and their order, texts, rows, the comparison bars, the
// review sheet and the dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CompressPageTesting.h"
#include "compression/CompressPagePresentation.h"

namespace dravik {
namespace {

using K = CompressionLocationKind;
using Phase = CompressionPhase;
using Status = CompressHeaderStatus::Kind;
using test::cardNames;
using test::compressedRecord;
using test::estimateItem;
using test::PageCase;
using Strings = std::vector<std::string>;

// Decimal units, as the page's texts count in powers of 1000: `2 * MB` is shown as "2 MB". The
// smallest saving worth a Compress button is binary instead, 1,048,576 bytes, so `1 * MB` falls
// just short of it.
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;

// The times are set against a present of 790000000: the start lies 7200 seconds back and the end
// 3600, which gives "1 hour ago" for a finished estimate and "2 hours ago" for one without an end.
// `done` sets only the end time; whether an item is finished is up to the item.
CompressionEstimate estimateOf(std::vector<CompressionEstimateItem> items, bool done = true) {
    CompressionEstimate e;
    e.startedAt = Date::sinceReferenceDate(790000000 - 7200);
    if (done) e.finishedAt = Date::sinceReferenceDate(790000000 - 3600);
    e.items = std::move(items);
    return e;
}

// A folder in a run. What it has saved so far is `before` minus `after`, so an unfinished one is
// given equal sizes to add nothing.
CompressionRunItem runItem(const std::string& name, std::int64_t before, std::int64_t after, bool finished) {
    CompressionRunItem item;
    item.folder = {"/home/ada/" + name, name, K::toolchains};
    item.bytesBefore = before;
    item.bytesAfter = after;
    item.finished = finished;
    return item;
}

TEST(CompressPagePresentation, HeaderStatusAndProgressTextFollowThePhase) {
    // The first item is finished and the second is not, which gives "1 of 2" while measuring.
    const auto two = estimateOf({estimateItem("a", K::toolchains, 5 * MB), estimateItem("b", K::sdks, 0, false)}, false);
    auto stopped = estimateOf({estimateItem("a", K::toolchains, 5 * MB)}, false);
    stopped.stopped = true;  // no end time: the start counts
    struct Case {
        const char* name;
        Phase phase;
        std::optional<CompressionEstimate> estimate;
        std::vector<CompressionRunItem> running;
        Status kind;
        std::string text;
        std::string button;
    };
    // An empty button text stands for a status without a button. The counter shows finished items
    // out of all: one of the three running folders is done, hence "1 of 3". The run with a single
    // folder shows no counter.
    const std::vector<Case> cases = {
        {"idle without estimate", Phase::idle, std::nullopt, {}, Status::none, "", ""},
        {"finding", Phase::finding, estimateOf({}, false), {}, Status::working, "Finding apps and tools…", "Stop"},
        {"measuring, none yet", Phase::measuring, std::nullopt, {}, Status::working, "Estimating…", "Stop"},
        {"measuring", Phase::measuring, two, {}, Status::working, "Estimating… 1 of 2", "Stop"},
        {"compressing", Phase::compressing, two,
         {runItem("a", 10, 5, true), runItem("b", 10, 10, false), runItem("c", 10, 10, false)}, Status::working,
         "Compressing… 1 of 3", "Stop"},
        {"uncompressing", Phase::uncompressing, std::nullopt, {runItem("a", 5, 10, false)}, Status::working,
         "Uncompressing…", "Stop"},
        {"estimated", Phase::idle, estimateOf({estimateItem("a", K::toolchains, 5 * MB)}), {}, Status::idle,
         "Estimated 1 hour ago", "Estimate again"},
        {"stopped", Phase::idle, stopped, {}, Status::idle, "Stopped 2 hours ago", "Estimate again"},
    };
    // Every case starts from a fresh page, so no phase or estimate leaks into the next one.
    for (const auto& c : cases) {
        PageCase page;
        page.phase = c.phase;
        page.estimate = c.estimate;
        page.running = c.running;
        const auto status = page.present().status;
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(status.text, c.text) << c.name;
        EXPECT_EQ(status.button.title, c.button) << c.name;
    }

    // The header stays empty on another disk even though a run is going on.
    PageCase elsewhere;
    elsewhere.startup = false;
    elsewhere.phase = Phase::compressing;
    EXPECT_EQ(elsewhere.present().status.kind, Status::none);
    // Without a volume that can be compressed, an estimate that exists is not mentioned either.
    PageCase linux;
    linux.available = false;
    linux.estimate = estimateOf({});
    EXPECT_EQ(linux.present().status.kind, Status::none);
}

TEST(CompressPagePresentation, CardsComeInTheirOrderUnderTheirConditions) {
    // The savings of 9, 5 and 0 MB put toolchains before apps when idle. In declaration order apps
    // come first, so the two orders can be told apart.
    const auto estimated =
        estimateOf({estimateItem("node", K::toolchains, 9 * MB), estimateItem("Xcode.app", K::applications, 5 * MB),
                    estimateItem("lint", K::editorExtensions, 0)});
    // Same items and savings, but with 4 MB that barely shrinks, which is enough to call for the
    // card of what was not counted.
    auto withSkips = estimated;
    withSkips.items[0].incompressibleBytes = 4 * MB;
    CompressionReceipt receipt;
    receipt.folders = {compressedRecord("node", 10 * MB, 5 * MB)};
    struct Case {
        const char* name;
        std::function<void(PageCase&)> set;
        Strings cards;
    };
    // Each case changes only the fields it needs. The expected list is exact, so a card too many
    // fails as much as a missing one or a wrong order.
    const std::vector<Case> cases = {
        {"first visit", [](PageCase&) {}, {"introduction", "checked"}},
        {"estimated, all counted",
         [&](PageCase& p) { p.estimate = estimated; },
         {"summary", "kind:Language toolchains", "kind:Apps you installed", "kind:Editor extensions"}},
        {"estimated with bytes left out",
         [&](PageCase& p) { p.estimate = withSkips; },
         {"summary", "kind:Language toolchains", "kind:Apps you installed", "kind:Editor extensions", "notCounted"}},
        {"measuring: declaration order, nothing left out yet",
         [&](PageCase& p) {
             // The same estimate as in the case before. Only the phase differs, and it changes
             // both the order of the kinds and whether the left-out bytes are shown.
             p.estimate = withSkips;
             p.phase = Phase::measuring;
         },
         {"summary", "kind:Apps you installed", "kind:Language toolchains", "kind:Editor extensions"}},
        {"only protected apps left out",
         [&](PageCase& p) {
             // There are no items at all here; the count of protected apps alone brings up the
             // card.
             p.estimate = estimateOf({});
             p.estimate->protectedAppCount = 1;
         },
         {"summary", "notCounted"}},
        {"a run with everything else",
         [&](PageCase& p) {
             // No estimate is set, so the introduction and the checked kinds take the place of the
             // summary between the kept copies and the compressed folders.
             p.phase = Phase::compressing;
             p.result = receipt;
             p.kept = {"/home/ada/node/bin/node.dravik-original"};
             p.compressed = {{"/home/ada/node", receipt.folders[0]}};
         },
         {"progress", "result", "kept", "introduction", "checked", "compressed"}},
        {"another disk, whatever runs",
         [&](PageCase& p) {
             // This state replaces the whole page: progress, result and estimate are all present
             // and all hidden.
             p.startup = false;
             p.phase = Phase::compressing;
             p.estimate = estimated;
             p.result = receipt;
         },
         {"startupOnly"}},
        {"Linux: no estimate or run, what runs left stays",
         [&](PageCase& p) {
             // Both conditions fail here, and the unavailable state wins over the one about the
             // startup disk. The estimate and the result go, while kept copies and compressed
             // folders stay because they describe what is still on the disk.
             p.available = false;
             p.startup = false;
             p.estimate = withSkips;
             p.result = receipt;
             p.kept = {"/home/ada/a.dravik-original"};
             p.compressed = {{"/home/ada/node", receipt.folders[0]}};
         },
         {"kept", "unavailable", "compressed"}},
        {"Linux, nothing left", [](PageCase& p) { p.available = false; }, {"unavailable"}},
    };
    for (const auto& c : cases) {
        PageCase page;
        c.set(page);
        EXPECT_EQ(cardNames(page.present()), c.cards) << c.name;
    }
}

TEST(CompressPagePresentation, TheTwoEmptyStatesSayWhatIsTrueHere) {
    PageCase linux;
    linux.available = false;
    // A folder compressed earlier, so that there is a row whose button can be checked.
    linux.compressed = {{"/home/ada/node", compressedRecord("node", 10 * MB, 5 * MB)}};
    // `card()` returns a pointer into the presentation, so the presentation is held in a variable
    // for as long as the pointer is used.
    const auto p = linux.present();
    const auto* state = p.card<CompressEmptyState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->symbol, "rectangle.compress.vertical");
    EXPECT_EQ(state->title, "Compression needs a Btrfs volume.");
    EXPECT_EQ(state->message,
              "Btrfs compresses files as it stores them and reads them back unchanged. Your apps and developer tools "
              "aren’t on a Btrfs volume Dravik can write to, so it doesn’t estimate, compress or uncompress folders "
              "here. Nothing on your disk was changed.");
    EXPECT_FALSE(state->action);
    ASSERT_NE(p.card<CompressedFoldersCard>(), nullptr);
    // The folder stays listed, but it can't be uncompressed while compression is unavailable.
    EXPECT_FALSE(p.card<CompressedFoldersCard>()->rows[0].uncompress.enabled);

    PageCase other;
    other.startup = false;
    const auto shown = other.present();
    const auto* startupOnly = shown.card<CompressEmptyState>();
    ASSERT_NE(startupOnly, nullptr);
    EXPECT_EQ(startupOnly->title, "Compression covers the startup disk");
    EXPECT_EQ(startupOnly->symbol, "internaldrive");
    ASSERT_TRUE(startupOnly->action);
    EXPECT_EQ(startupOnly->action->title, "Use startup disk");
    // When the disk can't be changed, the state keeps its text and loses only its button.
    other.canChange = false;
    EXPECT_FALSE(other.present().card<CompressEmptyState>()->action);
}

TEST(CompressPagePresentation, IntroductionListsEveryKindAndWaitsForIdle) {
    PageCase page;
    const auto p = page.present();
    const auto* intro = p.card<CompressIntroductionCard>();
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->estimate.enabled);
    EXPECT_EQ(intro->estimate.title, "Estimate savings");
    // Without an estimate the bars are placeholders, and the spoken value says so instead of
    // reading out sizes.
    EXPECT_EQ(intro->comparison.accessibleValue, "Not estimated yet");
    Strings titles;
    for (const auto& kind : p.card<CompressCheckedKindsCard>()->kinds) titles.push_back(kind.title);
    // The same order in which the kind cards appear while measuring.
    EXPECT_EQ(titles, (Strings{"Apps you installed", "Homebrew packages", "Language toolchains",
                               "SDKs and device symbols", "Editor extensions", "Project dependencies"}));
    // The introduction is still shown, as there is no estimate, but its button has to wait until
    // the run ends.
    page.phase = Phase::uncompressing;
    EXPECT_FALSE(page.present().card<CompressIntroductionCard>()->estimate.enabled);
}

TEST(CompressPagePresentation, HeadlineAndDetail) {
    auto saved = estimateOf({estimateItem("a", K::toolchains, 2 * GB)});
    auto stopped = saved;
    stopped.stopped = true;
    // Two ways to end at "Little to gain": a finished item that saves nothing, and no items at
    // all. The headline is the same and only the detail tells them apart.
    const auto nothingSaved = estimateOf({estimateItem("a", K::toolchains, 0)});
    const auto empty = estimateOf({});
    struct Case {
        const char* name;
        CompressionEstimate estimate;
        Phase phase;
        std::string headline;
        std::string detail;
    };
    // "About" appears only once the estimate is idle; while measuring, the plain sum so far is
    // shown. Stopping leaves the headline alone and changes the detail, and the finding phase
    // shows its own words whatever has been found.
    const std::vector<Case> cases = {
        {"finding", empty, Phase::finding, "Looking…", "for apps and developer tools"},
        {"measuring", saved, Phase::measuring, "2 GB", "found so far"},
        {"measuring, nothing yet", empty, Phase::measuring, "Zero KB", "found so far"},
        {"done", saved, Phase::idle, "About 2 GB", "could be saved without deleting anything"},
        {"stopped", stopped, Phase::idle, "About 2 GB", "could be saved in the folders checked before you stopped"},
        {"nothing saved", nothingSaved, Phase::idle, "Little to gain",
         "These files are already compressed or barely shrink."},
        {"nothing found", empty, Phase::idle, "Little to gain",
         "No apps or developer tools that could be compressed were found."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compressHeadline(c.estimate, c.phase), c.headline) << c.name;
        EXPECT_EQ(compressHeadlineDetail(c.estimate, c.phase), c.detail) << c.name;
    }
}

TEST(CompressPagePresentation, SummaryShowsBarsProgressAndCompressAllOnlyWhenTheyApply) {
    PageCase page;
    // An item made by `estimateItem` shrinks to half: a saving of 2 MB goes with 4 MB today. The
    // unfinished second item adds nothing to the bars but does count in the progress total.
    page.estimate = estimateOf({estimateItem("a", K::toolchains, 2 * MB), estimateItem("b", K::toolchains, 0, false)});
    page.phase = Phase::measuring;
    // The card is copied out, because the presentation it belongs to is gone at the end of this
    // statement.
    auto summary = *page.present().card<CompressSummaryCard>();
    ASSERT_TRUE(summary.comparison);
    EXPECT_EQ(summary.comparison->accessibleValue, "4 MB today, about 2 MB compressed");
    ASSERT_TRUE(summary.progress);
    EXPECT_EQ(summary.progress->value, 1);
    EXPECT_EQ(summary.progress->total, 2);
    EXPECT_EQ(summary.progress->accessibleName, "Estimate progress");
    // Item "a" could be compressed already, but the offer for everything waits until measuring is
    // over.
    EXPECT_FALSE(summary.compressAll);

    page.phase = Phase::idle;
    summary = *page.present().card<CompressSummaryCard>();
    EXPECT_FALSE(summary.progress);
    ASSERT_TRUE(summary.compressAll);
    EXPECT_EQ(summary.compressAll->title, "Compress all…");

    // Nothing found: no bar, nothing to compress, a progress total of 1.
    page.estimate = estimateOf({});
    summary = *page.present().card<CompressSummaryCard>();
    EXPECT_FALSE(summary.comparison);
    EXPECT_FALSE(summary.compressAll);
    page.phase = Phase::measuring;
    // A total of 0 would leave the share done undefined, so it never goes below 1 here.
    EXPECT_EQ(page.present().card<CompressSummaryCard>()->progress->total, 1);
}

TEST(CompressPagePresentation, KindCardsTotalListAndOfferTheirItems) {
    // Seven toolchains, one compressed already: 6 listed, then all 7 when expanded.
    std::vector<CompressionEstimateItem> items;
    // The savings run from 1 MB for t0 to 7 MB for t6, in list order. Sorting by saving therefore
    // turns the list round, which makes the two orders easy to tell apart.
    for (int i = 0; i < 7; ++i) items.push_back(estimateItem("t" + std::to_string(i), K::toolchains, (i + 1) * MB));
    items.push_back(estimateItem("one", K::sdks, 3 * MB));
    PageCase page;
    page.estimate = estimateOf(items);
    // The record is matched by path, so the key has to be the path that `estimateItem` gives to
    // t6.
    page.compressed = {{"/home/ada/t6", compressedRecord("t6", 9 * MB, 2 * MB)}};
    auto card = *page.present().card<CompressKindCard>(K::toolchains);
    // The total is 1 + 2 + … + 7 = 28 MB, out of twice as much. It covers all seven items,
    // including the one not listed and the one compressed already.
    EXPECT_EQ(card.total, "28 MB");
    EXPECT_EQ(card.measured, "saved from 56 MB");
    ASSERT_EQ(card.rows.size(), 6u);
    EXPECT_EQ(card.rows[0].label.name, "t6");  // by saving once idle
    EXPECT_EQ(card.rows[0].sizeLabel, "Compressed");
    ASSERT_TRUE(card.compressAll);
    EXPECT_EQ(card.compressAll->title, "Compress all 5…");  // t1 to t5: t0 saves under 1 MiB, t6 is compressed
    ASSERT_TRUE(card.footer);
    EXPECT_EQ(card.footer->title, "Show all 7");
    // One candidate: no "Compress all", the row offers its own.
    const auto sdks = *page.present().card<CompressKindCard>(K::sdks);
    EXPECT_FALSE(sdks.compressAll);
    ASSERT_TRUE(sdks.rows[0].compress);
    EXPECT_TRUE(sdks.rows[0].compress->enabled);
    EXPECT_FALSE(sdks.footer);

    // Expanding changes only how many rows are listed; the footer stays so that the card can be
    // collapsed again.
    page.state.expandedKinds = {K::toolchains};
    card = *page.present().card<CompressKindCard>(K::toolchains);
    EXPECT_EQ(card.rows.size(), 7u);
    EXPECT_EQ(card.footer->title, "Show fewer");

    // Six items: all listed, no footer.
    page.estimate->items.resize(6);
    // Collapsed again, so the missing footer comes from the number of items and not from the
    // expanded state.
    page.state = {};
    card = *page.present().card<CompressKindCard>(K::toolchains);
    EXPECT_EQ(card.rows.size(), 6u);
    EXPECT_FALSE(card.footer);

    // While measuring: list order, nothing to compress.
    page.phase = Phase::measuring;
    card = *page.present().card<CompressKindCard>(K::toolchains);
    // t0 saves least and would be last by saving; it comes first here because the list order is
    // kept until measuring ends.
    EXPECT_EQ(card.rows[0].label.name, "t0");
    EXPECT_FALSE(card.compressAll);
    // t1 saves 2 MB, enough for a button of its own, so the row has one but it is disabled.
    EXPECT_FALSE(card.rows[1].compress->enabled);
}

TEST(CompressPagePresentation, KindTotals) {
    const CompressionCompressedFolders compressed = {{"/home/ada/a", compressedRecord("a", 9 * MB, 2 * MB)}};
    // Differs from `compressed` only in that the compression did not finish.
    auto unfinishedRecord = compressed;
    unfinishedRecord.begin()->second.finished = false;
    // The cases below keep pointers to these two items, so both have to outlive the table.
    const auto a = estimateItem("a", K::toolchains, 0);
    const auto waiting = estimateItem("b", K::toolchains, 0, false);
    struct Case {
        const char* name;
        std::int64_t saved;
        std::vector<const CompressionEstimateItem*> items;
        CompressionCompressedFolders folders;
        std::string total;
    };
    // The cases follow the order of precedence: a saving wins over everything, then an unfinished
    // item gives "…" even though a record exists for "a", then a finished record gives
    // "Compressed". What remains is "Little to gain", also for a record that was never finished.
    const std::vector<Case> cases = {
        {"saved", 5 * MB, {&a, &waiting}, {}, "5 MB"},
        {"unfinished and nothing saved, also after Stop", 0, {&a, &waiting}, compressed, "…"},
        {"compressed and finished", 0, {&a}, compressed, "Compressed"},
        {"record of an unfinished compression", 0, {&a}, unfinishedRecord, "Little to gain"},
        {"nothing to gain", 0, {&a}, {}, "Little to gain"},
    };
    for (const auto& c : cases) {
        // Derived from the items instead of being listed in each case, so the flag can't
        // contradict them.
        const bool measured =
            std::all_of(c.items.begin(), c.items.end(), [](const auto* item) { return item->finished; });
        EXPECT_EQ(compressKindTotal(c.saved, measured, c.items, c.folders), c.total) << c.name;
    }

    // After Stop the "…" stays in the text colour; a measured kind of nothing is secondary.
    PageCase page;
    // The waiting item stays unfinished after Stop, so the total is still unknown and not nothing.
    page.estimate = estimateOf({a, waiting});
    page.estimate->stopped = true;
    EXPECT_EQ(page.present().card<CompressKindCard>(K::toolchains)->total, "…");
    EXPECT_EQ(page.present().card<CompressKindCard>(K::toolchains)->totalColor, TXColor::text);
    page.estimate = estimateOf({a});
    page.compressed = compressed;
    EXPECT_EQ(page.present().card<CompressKindCard>(K::toolchains)->total, "Compressed");
    EXPECT_EQ(page.present().card<CompressKindCard>(K::toolchains)->totalColor, TXColor::secondary);
}

TEST(CompressPagePresentation, NotCountedLinesKeepTheirOrderAndPlurals) {
    // The first item carries the byte counts; the second is there to be the folder that was not
    // checked.
    auto e = estimateOf({estimateItem("a", K::toolchains, 1), estimateItem("b", K::toolchains, 0, false)});
    e.stopped = true;
    e.items[0].alreadyCompressedBytes = 3 * MB;
    e.items[0].incompressibleBytes = 2 * MB;
    // Declaration order whatever the sizes; a reason of 0 bytes says nothing.
    e.items[0].skippedBytes = {{CompressionSkipReason::unreadable, 9 * MB},
                               {CompressionSkipReason::small, 1 * MB},
                               {CompressionSkipReason::locked, 0}};
    e.items[1].skippedBytes = {{CompressionSkipReason::tooLarge, 5 * GB}};  // unfinished: not counted
    e.activeProjectCount = 1;
    e.managedAppCount = 2;
    // The order is fixed: unchecked folders, bytes compressed already, bytes that barely shrink,
    // the skip reasons, then projects and apps. The 9 MB that couldn't be read come after the 1 MB
    // of small files.
    EXPECT_EQ(compressNotCountedLines(e),
              (Strings{"1 folder wasn’t checked before you stopped.", "3 MB is compressed already.",
                       "2 MB barely shrinks, such as images, video and archives.", "1 MB in files under 16 KB.",
                       "9 MB in files that couldn’t be read.",
                       "1 project changed in the last month. Installing packages there would undo the saving.",
                       "2 apps from the App Store, Apple or another user. Most of these come compressed already."}));

    // A second unfinished item turns the first line into the plural. The counts of projects and
    // apps swap roles too, so both forms of each sentence are covered.
    e.items.push_back(estimateItem("c", K::toolchains, 0, false));
    e.activeProjectCount = 3;
    e.managedAppCount = 1;
    const auto lines = compressNotCountedLines(e);
    EXPECT_EQ(lines.front(), "2 folders weren’t checked before you stopped.");
    // Counted from the end, as the lines about projects and apps close the list however many
    // reasons come before them.
    EXPECT_EQ(lines[lines.size() - 2],
              "3 projects changed in the last month. Installing packages there would undo the saving.");
    EXPECT_EQ(lines.back(), "1 app from the App Store, Apple or another user. Most of these come compressed already.");
    // The items are still unfinished, but without a stop there is nothing to say about folders
    // left unchecked, and the line disappears.
    e.stopped = false;
    EXPECT_EQ(compressNotCountedLines(e).front(), "3 MB is compressed already.");
}

TEST(CompressPagePresentation, ProtectedAppsAskForTheAccessThatIsMissing) {
    PageCase page;
    page.estimate = estimateOf({});
    // One app gives the singular throughout, up to "include it" at the end. The access is left
    // unset here, so the card asks for Full Disk Access first.
    page.estimate->protectedAppCount = 1;
    auto apps = *page.present().card<CompressNotCountedCard>()->protectedApps;
    EXPECT_EQ(apps.text,
              "1 of your apps is protected by the system, which keeps other apps from changing them. Give Dravik access to "
              "them, the same access it uses to scan your whole disk, then estimate again to include it.");
    EXPECT_EQ(apps.access.title, "Open Settings…");
    EXPECT_EQ(apps.access.action.kind, CompressPageActionKind::openFullDiskAccess);

    page.estimate->protectedAppCount = 3;
    // That access is granted now and the apps are still protected, so the text and the button move
    // on to App Management.
    page.fullDiskAccess = true;
    apps = *page.present().card<CompressNotCountedCard>()->protectedApps;
    EXPECT_EQ(apps.text,
              "3 of your apps are protected by the system’s app protection, which keeps other apps from changing them. "
              "Allow Dravik there, then estimate again to include them.");
    EXPECT_EQ(apps.access.title, "Allow in Settings…");
    EXPECT_EQ(apps.access.action.kind, CompressPageActionKind::openAppManagement);
}

TEST(CompressPagePresentation, RunProgress) {
    PageCase page;
    page.phase = Phase::compressing;
    // 10 MB before and 4 MB after make the 6 MB saved so far.
    page.running = {runItem("a", 10 * MB, 4 * MB, true)};
    auto card = *page.present().card<CompressRunProgressCard>();
    EXPECT_EQ(card.title, "Compressing 1 folder");
    EXPECT_EQ(card.savedSoFar, "6 MB saved so far");
    EXPECT_EQ(card.progress.value, 1);
    EXPECT_EQ(card.progress.accessibleName, "Compression progress");
    page.running.push_back(runItem("b", 10 * MB, 10 * MB, false));
    EXPECT_EQ(page.present().card<CompressRunProgressCard>()->title, "Compressing 2 folders");

    page.phase = Phase::uncompressing;
    // A run with no folders listed: the progress is 0 out of 1, not 0 out of 0. Nothing is
    // reported as saved, since uncompressing takes space.
    page.running = {};
    card = *page.present().card<CompressRunProgressCard>();
    EXPECT_EQ(card.title, "Uncompressing ");
    EXPECT_FALSE(card.savedSoFar);
    EXPECT_EQ(card.progress.value, 0);
    EXPECT_EQ(card.progress.total, 1);
    EXPECT_EQ(card.progress.accessibleName, "Uncompress progress");
}

TEST(CompressPagePresentation, EveryKindOfResult) {
    // The number of changed files is set apart from the sizes, because it decides whether a folder
    // counts as compressed. "b" with 0 changed files is left out of "1 folder" below.
    const auto folder = [](const std::string& name, std::int64_t changed, std::int64_t before, std::int64_t after) {
        auto f = compressedRecord(name, before, after);
        f.changedFiles = changed;
        return f;
    };
    // Expected as the last line whenever a compression changed something. It is missing when
    // nothing changed and after every uncompress, which frees no space.
    const std::string snapshots =
        "If snapshots of this disk keep the old copies, some of this space frees only as those snapshots are "
        "removed.";
    const std::string stop = "You stopped before it finished. Every file is complete, compressed or not.";
    struct Case {
        const char* name;
        std::function<void(CompressionReceipt&)> set;
        std::optional<bool> access;
        bool success;
        std::string title;
        Strings lines;
        std::string accessButton;  // empty: none
    };
    // Success and title are independent. A run that was stopped or had failures still reports what
    // it saved, but is not a success. An app left out because it was open does not spoil the
    // success.
    const std::vector<Case> cases = {
        {"nothing compressed", [&](auto& r) { r.folders = {folder("a", 0, 5, 5)}; }, std::nullopt, false,
         "Nothing was compressed", {}, ""},
        {"one folder", [&](auto& r) { r.folders = {folder("a", 4, 9 * MB, 4 * MB), folder("b", 0, 1, 1)}; },
         std::nullopt, true, "Saved 5 MB by compressing 1 folder", {snapshots}, ""},
        {"measured free space, estimated sizes",
         [&](auto& r) {
             // The title takes its 5 MB from the folder sizes, 9 minus 4, and not from the 6 MB by
             // which the free space grew. That figure gets a line of its own, and so does the note
             // that the sizes are estimates.
             r.folders = {folder("a", 4, 9 * MB, 4 * MB)};
             r.freedBytes = 6 * MB;
             r.sizesEstimated = true;
         },
         std::nullopt, true, "Saved 5 MB by compressing 1 folder",
         {"Measured: the disk’s free space grew by 6 MB during the run, counting anything else written meanwhile.",
          "Estimated: the folders’ sizes after compressing, as Btrfs tells a compressed file’s size on disk only to "
          "an administrator.",
          snapshots},
         ""},
        {"uncompressed, the free space measured",
         [&](auto& r) {
             // Growing from 2 to 5 MB is reported as 3 MB more. The freed bytes are negative,
             // which turns "grew" into "shrank" with the amount shown as a positive number.
             r.action = CompressionAction::uncompress;
             r.folders = {folder("node", 3, 2 * MB, 5 * MB)};
             r.freedBytes = -3 * MB;
         },
         std::nullopt, true, "Uncompressed node. It now uses 3 MB more.",
         {"Measured: the disk’s free space shrank by 3 MB during the run, counting anything else written meanwhile."},
         ""},
        {"stopped after changes",
         [&](auto& r) {
             // Both folders changed, so their savings add up: 5 MB and 2 MB make 7 MB.
             r.stopped = true;
             r.folders = {folder("a", 4, 9 * MB, 4 * MB), folder("b", 2, 3 * MB, 1 * MB)};
         },
         std::nullopt, false, "Saved 7 MB by compressing 2 folders", {stop, snapshots}, ""},
        {"one open app",
         [&](auto& r) {
             // A single name selects the singular: "it was open" and "include it".
             r.folders = {folder("a", 1, 2 * MB, 1 * MB)};
             r.openApps = {"Maps"};
         },
         std::nullopt, true, "Saved 1 MB by compressing 1 folder",
         {"Left out because it was open: Maps. Quit and compress again to include it.", snapshots}, ""},
        {"uncompressed with two open apps",
         [&](auto& r) {
             // Two names select the plural, and the advice takes the verb of the action that ran.
             r.action = CompressionAction::uncompress;
             r.folders = {folder("node", 3, 2 * MB, 5 * MB)};
             r.openApps = {"Maps", "Notes"};
         },
         std::nullopt, true, "Uncompressed node. It now uses 3 MB more.",
         {"Left out because they were open: Maps, Notes. Quit and uncompress again to include them."}, ""},
        {"uncompress without folders", [&](auto& r) { r.action = CompressionAction::uncompress; }, std::nullopt,
         false, "The folder had nothing to uncompress", {}, ""},
        {"App Management failures only, no access",
         [&](auto& r) {
             // The four failures get no count of their own, as the line about access already
             // explains them. Without Full Disk Access the button leads there.
             auto f = folder("Maps", 0, 5, 5);
             f.needsAppManagement = true;
             f.failureCount = 4;
             r.folders = {f};
         },
         false, false, "Nothing was compressed",
         {"The system didn’t let Dravik change Maps. Give Dravik access to them, the same access it uses to scan your "
          "whole disk, then compress again."},
         "Open Settings…"},
        {"App Management with access granted",
         [&](auto& r) {
             // The same failure with the access granted: the text now says that it was not enough,
             // and the button leads to App Management.
             auto f = folder("Maps", 0, 5, 5);
             f.needsAppManagement = true;
             f.failureCount = 1;
             r.folders = {f};
         },
         true, false, "Nothing was compressed",
         {"The system still didn’t let Dravik change Maps, even with access to them. Allow Dravik under App Management "
          "in Settings, then compress again."},
         "Allow in Settings…"},
        {"out of space with failures",
         [&](auto& r) {
             // The line about free space stands for both failures, so they are not counted in a
             // second line.
             auto f = folder("a", 0, 5, 5);
             f.failureCount = 2;
             r.folders = {f};
             r.outOfSpace = true;
         },
         std::nullopt, false, "Nothing was compressed",
         {"Some files didn’t fit in the free space and were left as they were. Make some room, then compress again."},
         ""},
        {"the first failure text comes from another folder",
         [&](auto& r) {
             // The count of 1 comes from "a", which has no text, and the text comes from "b". The
             // first text found in any folder is used, so a failure without one does not hide it.
             auto a = folder("a", 0, 5, 5);
             a.failureCount = 1;
             auto b = folder("b", 0, 5, 5);
             b.needsAppManagement = true;
             b.firstFailure = "The file changed.";
             r.folders = {a, b};
         },
         true, false, "Nothing was compressed",
         {"The system still didn’t let Dravik change b, even with access to them. Allow Dravik under App Management in "
          "Settings, then compress again.",
          "1 file couldn’t be changed and was left as it was. The file changed."},
         "Allow in Settings…"},
        {"several failures without a text",
         [&](auto& r) {
             // Some files changed and three failed: the saving is reported and success is
             // withheld. With no failure text in any folder, the sentence ends after the count.
             auto a = folder("a", 2, 5 * MB, 2 * MB);
             a.failureCount = 3;
             r.folders = {a};
         },
         std::nullopt, false, "Saved 3 MB by compressing 1 folder",
         {"3 files couldn’t be changed and were left as they were.", snapshots}, ""},
    };
    for (const auto& c : cases) {
        PageCase page;
        CompressionReceipt receipt;
        c.set(receipt);
        page.result = receipt;
        // The access belongs to the page and not to the receipt, so the same receipt can lead to
        // different advice.
        page.fullDiskAccess = c.access;
        const auto card = *page.present().card<CompressResultCard>();
        EXPECT_EQ(card.success, c.success) << c.name;
        EXPECT_EQ(card.symbol, c.success ? "checkmark.circle.fill" : "exclamationmark.circle.fill") << c.name;
        EXPECT_EQ(card.symbolColor, c.success ? TXColor::accent : TXColor::review) << c.name;
        EXPECT_EQ(card.title, c.title) << c.name;
        EXPECT_EQ(card.lines, c.lines) << c.name;
        EXPECT_EQ(card.access ? card.access->title : "", c.accessButton) << c.name;
        EXPECT_EQ(card.done.action.kind, CompressPageActionKind::dismissResult);
    }
}

TEST(CompressPagePresentation, KeptCopiesOneAndThree) {
    PageCase page;
    // A single file selects the singular in both the title and the message; three files below
    // check the plural of each.
    page.kept = {"/home/ada/a.dravik-original"};
    auto card = *page.present().card<CompressKeptCopiesCard>();
    EXPECT_EQ(card.title, "Kept a file Dravik couldn’t match");
    EXPECT_EQ(card.message, "A run that didn’t finish left it. It may hold recent changes, so check before deleting.");
    EXPECT_EQ(card.reveal.title, "Show in Files");
    page.kept = {"/a", "/b", "/c"};
    card = *page.present().card<CompressKeptCopiesCard>();
    EXPECT_EQ(card.title, "Kept 3 files Dravik couldn’t match");
    EXPECT_EQ(card.message,
              "A run that didn’t finish left them. They may hold recent changes, so check before deleting.");
}

TEST(CompressPagePresentation, CompressedFoldersBySavingWithTheirTotal) {
    PageCase page;
    // Equal savings keep path order.
    for (const auto& [name, saving] : std::vector<std::pair<std::string, std::int64_t>>{
             {"five", 5 * GB}, {"two", 2 * GB}, {"nine", 9 * GB}, {"b-tie", 1 * GB}, {"a-tie", 1 * GB}}) {
        // Starting 1 GB above the saving and ending at 1 GB makes the saved amount exactly
        // `saving`. The names are added out of order, and "b-tie" before "a-tie", so neither
        // sorting nor ties can come out right by accident.
        page.compressed["/home/ada/" + name] = compressedRecord(name, saving + 1 * GB, 1 * GB);
    }
    auto card = *page.present().card<CompressedFoldersCard>();
    Strings order;
    for (const auto& row : card.rows) order.push_back(row.label.name + " " + row.saved);
    EXPECT_EQ(order, (Strings{"nine 9 GB saved", "five 5 GB saved", "two 2 GB saved", "a-tie 1 GB saved",
                              "b-tie 1 GB saved"}));
    // 5 + 2 + 9 + 1 + 1 GB.
    EXPECT_EQ(card.total, "18 GB saved");
    EXPECT_TRUE(card.rows[0].uncompress.enabled);
    // The action finds the folder by its path; the kind is the default and does not describe the
    // folder.
    EXPECT_EQ(card.rows[0].uncompress.action,
              (CompressPageAction{CompressPageActionKind::askUncompress, K::applications, "/home/ada/nine"}));
    // Each phase other than idle has to disable the button, as only one piece of work runs at a
    // time.
    for (const Phase busy : {Phase::finding, Phase::measuring, Phase::compressing, Phase::uncompressing}) {
        page.phase = busy;
        // Held in a variable because the loop below walks rows inside it; a temporary could be
        // gone before the first row is read.
        const auto busyPage = page.present();
        for (const auto& row : busyPage.card<CompressedFoldersCard>()->rows) EXPECT_FALSE(row.uncompress.enabled);
    }

    // Clears the phase as well as the folders, so this total starts from an idle page: 5 + 2 + 9
    // GB.
    page = {};
    for (const auto& [name, saving] :
         std::vector<std::pair<std::string, std::int64_t>>{{"a", 5 * GB}, {"b", 2 * GB}, {"c", 9 * GB}})
        page.compressed["/home/ada/" + name] = compressedRecord(name, saving, 0);
    EXPECT_EQ(page.present().card<CompressedFoldersCard>()->total, "16 GB saved");
}

TEST(CompressPagePresentation, ItemRows) {
    const std::string home = "/home/ada";
    // Without further arguments, this is the row of a folder with no compression record while no
    // estimate is running.
    const auto row = [&](const CompressionEstimateItem& item, const CompressionReceipt::Folder* compressed = nullptr,
                         bool estimating = false) {
        return presentItemRow(item, compressed, estimating, true, home);
    };
    // One byte below the smallest saving that gets a Compress button. The label still rounds to "1
    // MB", so a row can show a saving and offer nothing. Twice the saving, 2,097,150 bytes, is
    // shown as 2.1 MB.
    auto item = estimateItem("node", K::toolchains, 1'048'575);
    auto p = row(item);
    EXPECT_EQ(p.sizeLabel, "1 MB");
    EXPECT_EQ(p.sizeColor, TXColor::text);
    EXPECT_EQ(p.detail, "from 2.1 MB");
    EXPECT_FALSE(p.compress);
    // One byte more reaches 1 MiB exactly, and the button appears: the limit itself is included.
    item.savedBytes = 1'048'576;
    p = row(item);
    ASSERT_TRUE(p.compress);
    EXPECT_EQ(p.compress->title, "Compress…");
    EXPECT_EQ(p.compress->action, (CompressPageAction{CompressPageActionKind::reviewItem, K::toolchains, item.folder.path}));
    EXPECT_EQ(p.reveal.help, "Show in Files");
    EXPECT_EQ(p.reveal.accessibleName, "Show node in Files");
    EXPECT_EQ(p.reveal.symbol, "folder");

    // An unfinished item has no size to show, only a word: it is waiting while the estimate runs
    // and was not checked once it no longer does.
    auto waiting = estimateItem("w", K::toolchains, 0, false);
    for (const bool estimating : {true, false}) {
        p = row(waiting, nullptr, estimating);
        EXPECT_EQ(p.sizeLabel, estimating ? "Waiting…" : "Not checked");
        EXPECT_EQ(p.sizeColor, TXColor::tertiary);
        EXPECT_FALSE(p.detail);
        EXPECT_FALSE(p.compress);
    }
    auto nothing = estimateItem("n", K::toolchains, 0);
    // With nothing that could shrink there is no size to compare with, so the detail is left out
    // as well.
    nothing.compressibleBytes = 0;
    p = row(nothing);
    EXPECT_EQ(p.sizeLabel, "Little to gain");
    EXPECT_EQ(p.sizeColor, TXColor::tertiary);
    EXPECT_FALSE(p.detail);
    const auto record = compressedRecord("node", 9 * MB, 2 * MB);
    // The same item that had a button above. Its record takes precedence over the estimate: the
    // row shows the 7 MB between 9 and 2 MB and no longer offers to compress.
    p = row(item, &record);
    EXPECT_EQ(p.sizeLabel, "Compressed");
    EXPECT_EQ(p.sizeColor, TXColor::accentDeep);
    EXPECT_EQ(p.detail, "saved 7 MB");
    EXPECT_FALSE(p.compress);
}

TEST(CompressPagePresentation, FolderLabelsAreHomeRelativeAndReadable) {
    struct Case {
        std::string name;
        std::string path;
        std::string shownName;
        std::string shownPath;
        std::string tooltip;
    };
    // Home is shortened only at a whole path component: "/home/adam" begins with the same letters
    // as "/home/ada" but stays as it is. A byte that is not valid UTF-8 becomes the replacement
    // character, EF BF BD, and a line break becomes a space, so a label stays on one line. The
    // tooltip keeps the full path with the same replacements.
    const std::vector<Case> cases = {
        {"ada", "/home/ada", "ada", "~", "/home/ada"},
        {"node", "/home/ada/.nvm/node", "node", "~/.nvm/node", "/home/ada/.nvm/node"},
        {"adam", "/home/adam/tools", "adam", "/home/adam/tools", "/home/adam/tools"},
        {"bad\xff", "/home/ada/bad\xff/x", "bad\xEF\xBF\xBD", "~/bad\xEF\xBF\xBD/x", "/home/ada/bad\xEF\xBF\xBD/x"},
        {"two\nlines", "/opt/two\nlines", "two lines", "/opt/two lines", "/opt/two lines"},
    };
    for (const auto& c : cases) {
        const auto label = compressFolderLabel(c.name, c.path, "/home/ada");
        EXPECT_EQ(label.name, c.shownName) << c.path;
        EXPECT_EQ(label.displayPath, c.shownPath) << c.path;
        EXPECT_EQ(label.tooltip, c.tooltip) << c.path;
    }
}

TEST(CompressPagePresentation, ComparisonBars) {
    using Fill = CompressionComparisonBar::Fill;
    // The last argument says that nothing has been estimated yet. The sizes are then ignored: the
    // second bar gets a question mark and a fixed length of 0.8 instead of a computed one.
    auto p = presentComparison(0, 0, true);
    EXPECT_EQ(p.bars[0].label, "Today");
    EXPECT_EQ(p.bars[0].value, "");
    EXPECT_EQ(p.bars[0].fraction, 1);
    EXPECT_EQ(p.bars[0].fill, Fill::muted);
    EXPECT_EQ(p.bars[1].value, "?");
    EXPECT_EQ(p.bars[1].fraction, 0.8);
    EXPECT_EQ(p.bars[1].fill, Fill::fading);
    EXPECT_EQ(p.bars[1].valueColor, TXColor::secondary);
    EXPECT_EQ(p.accessibleLabel, "Files that would shrink");
    EXPECT_EQ(p.accessibleValue, "Not estimated yet");

    p = presentComparison(8 * MB, 2 * MB, false);
    EXPECT_EQ(p.bars[0].value, "8 MB");
    EXPECT_EQ(p.bars[1].value, "2 MB");
    // The second bar is the compressed size as a share of today's: 2 of 8 MB.
    EXPECT_EQ(p.bars[1].fraction, 0.25);
    EXPECT_EQ(p.bars[1].fill, Fill::accent);
    EXPECT_EQ(p.bars[1].valueColor, TXColor::text);
    EXPECT_EQ(p.accessibleValue, "8 MB today, about 2 MB compressed");
    // With 0 bytes today there is nothing to divide by, so the share is 0.
    EXPECT_EQ(presentComparison(0, 5 * MB, false).bars[1].fraction, 0);
    // 5 out of 2 would be 2.5 and is held at 1; the negative size below is held at 0.
    EXPECT_EQ(presentComparison(2, 5, false).bars[1].fraction, 1);
    EXPECT_EQ(presentComparison(5, -2, false).bars[1].fraction, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For a bar 200 wide. A fill is never narrower than 4, so 0.01, which would be 2, is raised to
    // 4, as are zero, negative values and NaN. A share of 2 would be 400 and is held at the full
    // width.
    const std::vector<std::pair<double, double>> widths = {{nan, 4}, {-1, 4}, {0, 4}, {0.01, 4}, {0.5, 100}, {2, 200}};
    for (const auto& [fraction, width] : widths) EXPECT_EQ(comparisonFillWidth(200, fraction), width) << fraction;
}

TEST(CompressPagePresentation, ReviewSheet) {
    const auto folder = [](const std::string& name, K kind) {
        return CompressionFolder{"/Applications/" + name + ".app", name, kind};
    };
    CompressionReview review;
    // Written in lower case here, while the confirm action further down carries the ID in upper
    // case.
    review.id = *Uuid::parse("0d15c0de-0000-4000-8000-0000000000aa");
    for (const auto& name : {"Maps", "Notes"}) {
        auto item = estimateItem(name, K::applications, 2 * MB);
        // Replaces the helper's folder, so the item has the same path as the open app of that
        // name.
        item.folder = folder(name, K::applications);
        review.items.push_back(item);
    }
    // Both folders under review are open, so no row is left, the title names the apps to quit and
    // the confirm button is disabled.
    review.openApps = {folder("Maps", K::applications), folder("Notes", K::applications)};

    // Every folder is an open app.
    auto p = presentReviewSheet(review);
    EXPECT_EQ(p.title, "Quit Maps, Notes first");
    EXPECT_EQ(p.explanation, "Open apps are left out.");
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(p.confirm.title, "Compress 0 folders");
    EXPECT_FALSE(p.confirm.enabled);
    Strings notes;
    for (const auto& note : p.notes) notes.push_back(note.text);
    EXPECT_EQ(notes, (Strings{"Files open exactly as before. Updates expand them again.",
                              "Uncompress anytime from this page."}));

    // One folder left in, access unknown: the access note, then the open apps.
    review.openApps.erase(review.openApps.begin());
    // Mail is open but not among the items under review. It is still named in the note, after
    // Notes.
    review.openApps.push_back(folder("Mail", K::applications));
    p = presentReviewSheet(review);
    EXPECT_EQ(p.title, "Compress Maps?");
    // Only Maps counts; the 2 MB of Notes are not promised while it is left out.
    EXPECT_EQ(p.explanation, "About 2 MB could be saved.");
    EXPECT_EQ(p.confirm.title, "Compress 1 folder");
    EXPECT_TRUE(p.confirm.enabled);
    EXPECT_EQ(p.confirm.action, (CompressPageAction{CompressPageActionKind::confirmCompression, K::applications,
                                                    "0D15C0DE-0000-4000-8000-0000000000AA"}));
    // An assertion, because the notes are read by index below.
    ASSERT_EQ(p.notes.size(), 4u);
    EXPECT_EQ(p.notes[2].text, "To change apps, Dravik needs access to them.");
    EXPECT_EQ(p.notes[2].color, TXColor::review);
    EXPECT_EQ(p.notes[2].link->title, "Open Settings…");
    EXPECT_EQ(p.notes[3].text, "Left out while open: Notes, Mail.");
    // With access granted the note about it goes, and the one about open apps remains.
    review.fullDiskAccess = true;
    EXPECT_EQ(presentReviewSheet(review).notes.size(), 3u);

    // Six folders fit; seven scroll. No apps: no access note whatever the access.
    CompressionReview tools;
    // Toolchains only, and no open apps, so only the two notes shown for every review are left.
    for (int i = 0; i < 6; ++i) tools.items.push_back(estimateItem("t" + std::to_string(i), K::toolchains, MB));
    p = presentReviewSheet(tools);
    EXPECT_EQ(p.title, "Compress 6 folders?");
    EXPECT_EQ(p.rows.size(), 6u);
    EXPECT_FALSE(p.listScrolls);
    EXPECT_EQ(p.notes.size(), 2u);
    tools.items.push_back(estimateItem("t6", K::toolchains, MB));
    p = presentReviewSheet(tools);
    EXPECT_TRUE(p.listScrolls);
    EXPECT_EQ(p.confirm.title, "Compress 7 folders");
}

TEST(CompressPagePresentation, UncompressConfirmationAndErrorAlert) {
    // Without a record the alert falls back to a general title and a size of zero.
    auto alert = uncompressConfirmation(std::nullopt);
    EXPECT_EQ(alert.title, "Uncompress this folder?");
    EXPECT_EQ(alert.message,
              "Its files are written out uncompressed again, which takes about Zero KB more space. They keep their "
              "names and places.");
    // The space needed is what compression had saved: 9 MB before minus 2 MB after.
    alert = uncompressConfirmation(compressedRecord("node", 9 * MB, 2 * MB));
    EXPECT_EQ(alert.title, "Uncompress node?");
    EXPECT_EQ(alert.message,
              "Its files are written out uncompressed again, which takes about 7 MB more space. They keep their names "
              "and places.");
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, "Uncompress");
    EXPECT_EQ(alert.buttons[1].role, CompressAlertButton::Role::cancel);

    PageCase page;
    page.error = "The folder could not be read.";
    const auto p = page.present();
    ASSERT_TRUE(p.errorAlert);
    EXPECT_EQ(p.errorAlert->title, "Dravik couldn’t do that");
    EXPECT_EQ(p.errorAlert->message, "The folder could not be read.");
    // The action carries the text of the error. The model clears an error only when the text
    // matches, so an alert for an older error can't dismiss a newer one.
    EXPECT_EQ(p.errorAlert->buttons[0].action,
              (CompressPageAction{CompressPageActionKind::dismissError, K::applications, "The folder could not be read."}));
    // No folder was chosen for uncompressing, so an error alone brings up only its own alert.
    EXPECT_FALSE(p.uncompressConfirmation);
}

}  // namespace
}  // namespace dravik
