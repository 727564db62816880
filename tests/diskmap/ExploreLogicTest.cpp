/*
 * Checks the logic behind the disk map screens as plain values: hover tracking, the map card with
 * its header, notice and selection bar, the page around them, and the list of largest items. Card
 * and page tests share one DiskMapSession made by a SessionHarness, whose h.scans lets the test
 * yield, fail or end a scan by hand. Scan results reach the session later, so a test feeds the
 * scan, pumps until the session shows the result, and then reads the card or builds a
 * presentation. Presentations are snapshots and have to be built again after a change. The list
 * tests need no session: they build node trees and pass them straight to the functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapFixtures.h"
#include "RecordingExplorePort.h"
#include "SessionTestSupport.h"
#include "diskmap/DiskAnalyzerCard.h"
#include "core/TextRules.h"
#include "diskmap/DiskMapHoverState.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/ExploreLargestItemsPresentation.h"
#include "diskmap/ExplorePage.h"
#include "diskmap/MapHeaderPresentation.h"

namespace dravik {
namespace {

using test::dataVolume;
using test::folder;
using test::pseudo;
using test::SessionHarness;

// A node without children. Attaching a candidate is what lets the card select the node when it is
// opened; without one, opening it changes nothing.
DiskMapNode leaf(const std::string& path, std::int64_t size, std::shared_ptr<const ScanCandidate> candidate = {}) {
    DiskMapNode n = folder(path, size);
    n.candidate = std::move(candidate);
    return n;
}

// --- Hover ------------------------------------------------------------------------

TEST(HoverState, PublishesOnlyChangesAndTellsOnlyTheRowsWhoseFlagFlips) {
    DiskMapHoverState hover;
    int published = 0;
    // Counts publications. The calls below give three: set a, set b and clear b. Registering the
    // observer does not count as one, or the total would be four.
    auto all = hover.nodeID().observe([&](const auto&) { ++published; });
    std::vector<std::string> told;
    // A row hears about its own flag, not about the hovered id. Moving from a to b therefore tells
    // two rows, and the row losing the hover is told first.
    auto a = hover.observeHover("a", [&](bool on) { told.push_back(std::string("a=") + (on ? "1" : "0")); });
    auto b = hover.observeHover("b", [&](bool on) { told.push_back(std::string("b=") + (on ? "1" : "0")); });
    // Nothing is hovered yet, so setting nothing is no change and publishes nothing. The repeated
    // set of a below is swallowed in the same way.
    hover.set(std::nullopt);
    hover.set("a");
    hover.set("a");
    hover.set("b");
    hover.clear("a");  // not the hovered one: stays
    EXPECT_EQ(hover.nodeID().value(), "b");
    hover.clear("b");
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
    EXPECT_EQ(published, 3);
    EXPECT_EQ(told, (std::vector<std::string>{"a=1", "a=0", "b=1", "b=0"}));
    // After its registration has ended, b's callback no longer runs. Row a was not hovered either,
    // so the list stays at four entries.
    b.end();
    hover.set("b");
    EXPECT_EQ(told.size(), 4u);
}

// --- The card ---------------------------------------------------------------------

class Card : public ::testing::Test {
protected:
    // The declaration order matters: members are built from top to bottom, session comes out of h,
    // and model is built on session.
    SessionHarness h;
    DiskMapSession& session = h.make();
    test::RecordingExplorePort model{session};

    // Builds inputs whose storage figures agree with the volume. They are read from in.volume
    // because the parameter has already been moved from at that point.
    DiskAnalyzerInputs inputs(StorageVolume volume = dataVolume()) {
        DiskAnalyzerInputs in;
        in.volume = std::move(volume);
        in.storage = {in.volume.total, in.volume.available};
        in.candidates = candidates;
        return in;
    }
    // The one candidate the card knows by default. Selection tests compare against its id, and
    // inputs() copies the list, so a test can alter its own copy freely.
    std::vector<ScanCandidate> candidates{test::candidate("/Volumes/Data/Users/big.iso", 5000)};
};

TEST_F(Card, InitialValuesStartNothingAndTheFallbackRootStandsInForTheMap) {
    // Building the card hands it inputs but starts no scan, and neither does an update with equal
    // inputs. The scan begins with appeared().
    DiskAnalyzerCard card(session, inputs());
    EXPECT_TRUE(h.scans.calls().empty());
    card.update(inputs());  // nothing changed
    EXPECT_TRUE(h.scans.calls().empty());
    // Before a scan has delivered anything, root() still returns a usable node named after the
    // volume, so the breadcrumb has one entry and the layout matches the empty snapshot.
    EXPECT_EQ(card.root().id, "disk://root");
    EXPECT_EQ(card.root().name, "Data");
    EXPECT_EQ(card.root().size, 1'000'000);
    EXPECT_EQ(card.breadcrumbNodes().size(), 1u);
    EXPECT_EQ(card.diskAccessLevel(), DiskMapAccessLevel::unknown);
    EXPECT_EQ(card.layout().ringCount(), SunburstLayoutSnapshot::empty().ringCount());
    card.appeared();
    // The scan call is not made inside appeared() as far as the test may assume, so it pumps until
    // the scanner has recorded it.
    EXPECT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 1; }));
}

TEST_F(Card, OpenFocusesFoldersAndAllowedPseudoNodesAndSelectsCandidateLeaves) {
    auto candidate = std::make_shared<const ScanCandidate>(candidates[0]);
    struct Case {
        const char* name;
        DiskMapNode node;
        bool startupWorker;
        bool focuses;
        bool selects;
    };
    // The four residual rows share id and size, so the outcome hangs on the name and the startup
    // flag: "System data" opens on the startup volume, while the same node on another volume, or
    // one still scanning or unmapped, does not. A held file opens on a volume that is not the
    // startup one.
    const std::vector<Case> cases{
        {"folder", folder("/Volumes/Data/Users", 10, {folder("/Volumes/Data/Users/a", 10)}), false, true, false},
        {"residual, startup worker", pseudo("disk://hidden/residual", "System data", 5), true, true, false},
        {"residual, other volume", pseudo("disk://hidden/residual", "System data", 5), false, false, false},
        {"residual still scanning", pseudo("disk://hidden/residual", "Scanning remaining space", 5), true, false, false},
        {"residual unmapped", pseudo("disk://hidden/residual", "Unmapped space", 5), true, false, false},
        {"held file", pseudo("disk://hidden/held/42", "video.mov", 5), false, true, false},
        {"candidate leaf", leaf("/Volumes/Data/Users/big.iso", 5000, candidate), false, false, true},
        {"plain leaf", leaf("/Volumes/Data/Users/plain", 10), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageVolume volume = dataVolume();
        volume.isStartup = c.startupWorker;
        // The rounds share one session, so it is reset before a new card is built. The assertion
        // after appeared() makes sure the session has taken over this round's startup flag before
        // anything is opened.
        session.reset();
        DiskAnalyzerCard card(session, inputs(volume));
        card.appeared();
        ASSERT_EQ(session.workerIsStartup(), c.startupWorker);
        card.open(leaf("/Volumes/Data/Users/big.iso", 5000, candidate));  // a selection to lose
        // Sets a hover to lose as well, since moving the focus has to drop both the selection and
        // the hover.
        card.hoverState().set("hovered");
        card.open(c.node);
        // Focusing clears both. Otherwise both stay: a refused node leaves the earlier selection
        // alone, and the candidate leaf selects the same id again.
        if (c.focuses) {
            EXPECT_FALSE(card.selectedCandidateID());
            EXPECT_FALSE(card.hoverState().nodeID().value());
        } else {
            EXPECT_EQ(card.selectedCandidateID(), candidate->id);
            EXPECT_EQ(card.hoverState().nodeID().value(), "hovered");
        }
        // The height follows the selection: 540 with nothing selected, 450 while a candidate is
        // selected.
        EXPECT_EQ(card.mapAreaHeight(), c.focuses ? 540 : 450);
    }
}

TEST_F(Card, GoingBackAtTheRootAndChangingInputsKeepOrClearTheSelection) {
    DiskAnalyzerCard card(session, inputs());
    // The leaf's own path, /x, plays no part in the selection. What is stored is the id of the
    // attached candidate.
    card.open(leaf("/x", 1, std::make_shared<const ScanCandidate>(candidates[0])));
    // At the root there is nowhere to go back to, so this must not count as a change of focus,
    // which would clear the selection.
    card.goBack();
    EXPECT_EQ(card.selectedCandidateID(), candidates[0].id);

    // New candidates that still hold it keep it; one without clears it.
    auto more = inputs();
    more.candidates.push_back(test::candidate("/Volumes/Data/other", 1));
    card.update(more);
    EXPECT_TRUE(card.selectedCandidateID());
    EXPECT_TRUE(session.hasContext());  // the change started the session
    auto none = inputs();
    none.candidates = {test::candidate("/Volumes/Data/third", 1)};
    card.update(none);
    EXPECT_FALSE(card.selectedCandidateID());

    // Unmounting changes the identity: selection and hover go.
    card.open(leaf("/x", 1, std::make_shared<const ScanCandidate>(none.candidates[0])));
    card.hoverState().set("n");
    // The copy still lists the selected candidate, so a missing candidate cannot be the reason for
    // clearing here. The connection flag alone differs.
    auto gone = none;
    gone.volume.isConnected = false;
    card.update(gone);
    EXPECT_FALSE(card.selectedCandidateID());
    EXPECT_FALSE(card.hoverState().nodeID().value());
    // The connection flag is part of the identity text, which is why unmounting counts as a change
    // of volume although id and path are the same.
    EXPECT_EQ(DiskAnalyzerCard::volumeIdentity(gone.volume), "VOL|/Volumes/Data|false");
}

TEST_F(Card, ANewPresentationDropsAHoverThatLeftIt) {
    DiskAnalyzerCard card(session, inputs());
    card.appeared();
    h.scans.yield(test::inventory(h.now(), DiskMapSnapshotProvenance::validated));
    // Waits for a layout that has nodes, not just for a presentation, because the next step takes
    // the first node of the map and an empty map has none.
    ASSERT_TRUE(h.pumpUntil([&] {
        const auto& p = session.presentation().value();
        return p && !p->layout.nodesByID().empty();
    }));
    // Makes a string of its own from the id, so it stays valid independently of the presentation
    // it was read from.
    const std::string shown(session.presentation().value()->layout.nodesByID().begin()->first);
    card.hoverState().set(shown);
    // The card is told by hand that the presentation changed. It then looks the hovered id up in
    // the current layout: a shown id survives, and one that is not there is dropped.
    card.presentationChanged();
    EXPECT_EQ(card.hoverState().nodeID().value(), shown);
    card.hoverState().set("usage:///gone");
    card.presentationChanged();
    EXPECT_FALSE(card.hoverState().nodeID().value());
}

TEST(DiskAnalyzerCard, MapAreaWidths) {
    // With the browser shown, chart and browser share the width less a gap of 12: 628 + 360 + 12 =
    // 1000.
    EXPECT_EQ(DiskAnalyzerCard::mapAreaWidths(1000, true, 1), (DiskMapAreaWidths{628, 360}));
    // A larger third argument shifts room from the chart to the browser, but the sum holds: 352 +
    // 636 + 12 = 1000.
    const auto deeper = DiskAnalyzerCard::mapAreaWidths(1000, true, 3);
    EXPECT_DOUBLE_EQ(deeper.chart, 352);
    EXPECT_DOUBLE_EQ(deeper.browser, 636);
    // With the browser hidden its width is 0, and the chart does not simply fill the space: it
    // gets 528 of 1000, yet the whole width when there are just 400.
    EXPECT_EQ(DiskAnalyzerCard::mapAreaWidths(1000, false, 3), (DiskMapAreaWidths{528, 0}));
    EXPECT_EQ(DiskAnalyzerCard::mapAreaWidths(400, false, 1), (DiskMapAreaWidths{400, 0}));
    // Narrow: the chart keeps 220 and the browser what is left, never less than 0.
    EXPECT_EQ(DiskAnalyzerCard::mapAreaWidths(300, true, 1), (DiskMapAreaWidths{220, 68}));
    // 100 - 12 - 220 is below zero, so the browser's width is held at 0 instead of going negative.
    EXPECT_DOUBLE_EQ(DiskAnalyzerCard::mapAreaWidths(100, true, 2).browser, 0);
}

// --- Header and bar ----------------------------------------------------------------

TEST_F(Card, HeaderFollowsTheSessionsFlags) {
    DiskAnalyzerCard card(session, inputs());
    auto header = presentMapHeader(card);
    // The root crumb is both first and current, so it has no chevron before it and uses the normal
    // text colour.
    ASSERT_EQ(header.crumbs.size(), 1u);
    EXPECT_FALSE(header.crumbs[0].showsChevron);
    EXPECT_TRUE(header.crumbs[0].isCurrent);
    EXPECT_EQ(header.crumbs[0].color, TXColor::text);
    EXPECT_EQ(header.itemCountText, "0 items");
    EXPECT_EQ(header.status, MapHeaderPresentation::Status::none);
    EXPECT_TRUE(header.refreshEnabled);
    EXPECT_EQ(header.browserLabel, "Hide folder browser");
    card.toggleBrowser();
    // The header is built anew here because the one held above is a snapshot and does not follow
    // the card.
    EXPECT_EQ(presentMapHeader(card).browserLabel, "Show folder browser");

    // Appearing marks the session as scanning at once: the header shows progress and blocks
    // refreshing without any pumping in between.
    card.appeared();
    header = presentMapHeader(card);
    EXPECT_EQ(header.status, MapHeaderPresentation::Status::progress);
    EXPECT_EQ(header.progressTitle, "Mapping folders");
    EXPECT_FALSE(header.refreshEnabled);

    // A finished map of one leaf, partial, read with unknown access.
    auto partial = test::inventory(h.now(), DiskMapSnapshotProvenance::validated);
    partial.isComplete = false;
    h.scans.yield(partial);
    h.scans.end();
    // Both conditions are needed: a presentation can exist while the scan is still running, and
    // the header shows progress until scanning stops.
    ASSERT_TRUE(h.pumpUntil([&] { return !session.isScanning().value() && session.presentation().value(); }));
    header = presentMapHeader(card);
    // Compares the text from the first space on, so the check is about singular or plural: "1
    // item" gives " item", any other count " items".
    EXPECT_EQ(header.itemCountText.substr(header.itemCountText.find(' ')),
              session.presentation().value()->layout.leafCount() == 1 ? " item" : " items");
    if (session.isPartialResult().value()) {
        EXPECT_EQ(header.status, MapHeaderPresentation::Status::unavailable);
        EXPECT_EQ(header.unavailableText, "Some folders unavailable");
    }
}

// A scan that fails keeps what it showed and says why in the notice under
// the header; mapping again clears it.
TEST_F(Card, AFailedScanShowsItsReasonAndMappingAgainClearsIt) {
    DiskAnalyzerCard card(session, inputs());
    EXPECT_FALSE(presentMapNotice(card));
    card.appeared();
    // Something has to be read before the failure, otherwise there would be no earlier map to keep
    // on show.
    h.scans.yield(test::inventory(h.now(), DiskMapSnapshotProvenance::livePartial));
    h.scans.fail("Input/output error");
    ASSERT_TRUE(h.pumpUntil([&] { return !session.isScanning().value() && session.mappingFailure().value(); }));
    EXPECT_EQ(session.mappingFailure().value(), "Input/output error");
    ASSERT_TRUE(session.presentation().value()) << "what was read before stays on show";
    const auto notice = presentMapNotice(card);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, MapNoticePresentation::Kind::mappingStopped);
    EXPECT_EQ(notice->title, "The storage map stopped early");
    EXPECT_EQ(notice->message,
              "Reading the disk failed: Input/output error. The map shows only what was read before, so folders may "
              "be missing.");
    EXPECT_EQ(notice->againTitle, "Map again");
    // Mapping again is the one action this notice offers, so the second title stays unset.
    EXPECT_FALSE(notice->openTitle);

    // The old failure goes away as the new scan starts, not when it delivers: the two checks that
    // follow run without pumping.
    card.refreshMap();
    EXPECT_EQ(session.mappingFailure().value(), std::nullopt);
    EXPECT_FALSE(presentMapNotice(card));
    h.scans.end();
    ASSERT_TRUE(h.pumpUntil([&] { return !session.isScanning().value(); }));
    EXPECT_EQ(session.mappingFailure().value(), std::nullopt) << "an ended scan is no failure";
}

TEST(MapHeader, SelectionBarNamesTheCandidateAndDisablesWhatCannotBeSelected) {
    // The display name holds a shortened path. The labels use its last part, big.iso, while the
    // tile colour is looked up with the whole display name.
    ScanCandidate c = test::candidate("/Users/a/big.iso", 5'000'000'000, "~/big.iso");
    auto bar = presentSelectionBar(c, false);
    EXPECT_EQ(bar.toggleTitle, "Add to cleanup");
    EXPECT_EQ(bar.toggleLabel, "Add big.iso to cleanup");
    EXPECT_EQ(bar.finderLabel, "Show big.iso in Files");
    EXPECT_EQ(bar.inspectLabel, "Inspect big.iso");
    EXPECT_TRUE(bar.toggleEnabled);
    EXPECT_EQ(bar.tileColor, DiskMapPalette::color("~/big.iso"));
    bar = presentSelectionBar(c, true);
    EXPECT_EQ(bar.toggleTitle, "Remove from cleanup");
    EXPECT_EQ(bar.toggleLabel, "Remove big.iso from cleanup");
    // A protected candidate can still be shown in the bar, but its toggle is disabled so that it
    // cannot be added.
    c.safety = SafetyLevel::protected_;
    EXPECT_FALSE(presentSelectionBar(c, false).toggleEnabled);
    // The byte 0xff does not occur in valid UTF-8. The title shows the replacement character in
    // its place, so the text can be displayed.
    c.displayName = "bad\xff";
    EXPECT_EQ(presentSelectionBar(c, false).title, "bad\uFFFD");
}

// --- The page -------------------------------------------------------------------------

class Page : public ::testing::Test {
protected:
    SessionHarness h;
    DiskMapSession& session = h.make();
    // The page shares ownership of the model, and the tests keep their own pointer to change its
    // fields and read the recorded calls afterwards.
    std::shared_ptr<test::RecordingExplorePort> model = std::make_shared<test::RecordingExplorePort>(session);

    // The starting point is a connected volume with a finished scan. A test then changes the one
    // or two fields it is about.
    void SetUp() override {
        model->volume = dataVolume();
        model->scan.status = ScanStatus::ready;
    }
    // Delivers a map that contains /Volumes/Data/Users/me and waits until the session can find it.
    // ASSERT_TRUE needs a function returning void, and a failure in it leaves this helper, not the
    // calling test.
    void map() {
        h.start(model->volume);
        auto s = test::inventory(h.now(), DiskMapSnapshotProvenance::validated);
        // The inventory must have at least one child under its root for this index. The new folder
        // gets a child of its own, because a plain leaf could not be focused.
        s.root.children[0].children = {
            folder("/Volumes/Data/Users/me", 100'000, {folder("/Volumes/Data/Users/me/f", 100'000)})};
        h.scans.yield(s);
        ASSERT_TRUE(h.pumpUntil([&] { return session.root() && session.root()->node("/Volumes/Data/Users/me"); }));
    }
};

TEST_F(Page, ADisconnectedVolumeBeatsUsableResultsAndNoResultsHideTheSwitch) {
    ExplorePage page(model);
    page.setPresentation(ExplorePresentation::list);
    // The model still has usable results here, so the reconnect message shows that the connection
    // is checked first. It has no button, since the app cannot reconnect the disk itself.
    model->volume.isConnected = false;
    auto p = page.present();
    EXPECT_EQ(p.content, ExplorePagePresentation::Content::reconnect);
    EXPECT_EQ(p.emptyTitle, "Reconnect Data");
    EXPECT_TRUE(p.showsSwitch);
    EXPECT_FALSE(p.emptyActionTitle);

    model->volume.isConnected = true;
    // Without usable results there is nothing to switch between. The switch is hidden, but the
    // chosen list view is remembered and is back once results are.
    model->usable = false;
    p = page.present();
    EXPECT_EQ(p.content, ExplorePagePresentation::Content::scan);
    EXPECT_FALSE(p.showsSwitch);
    EXPECT_EQ(p.emptyActionTitle, "Scan Data");
    EXPECT_EQ(p.presentation, ExplorePresentation::list);  // kept for later

    model->usable = true;
    // A cancelled scan does not hide usable results. They are shown together with a notice that
    // scanning stopped.
    model->scan.status = ScanStatus::cancelled;
    p = page.present();
    EXPECT_EQ(p.content, ExplorePagePresentation::Content::results);
    EXPECT_TRUE(p.showsStoppedNotice);
    EXPECT_EQ(p.presentation, ExplorePresentation::list);
}

TEST_F(Page, ScanValidatesFirst) {
    ExplorePage page(model);
    page.scan();
    // The second scan stops after validation, so the log ends with a lone "validate" and no second
    // beginScan.
    model->volumeReadable = false;
    page.scan();
    EXPECT_EQ(model->calls, (std::vector<std::string>{"validate", "beginScan manual", "validate"}));
}

TEST_F(Page, AFocusRequestWaitsForItsPathThenSwitchesToTheMap) {
    ExplorePage page(model);
    page.setPresentation(ExplorePresentation::list);
    model->focusPath = "/Volumes/Data/Users/me";
    page.appeared();  // no map yet: stays pending
    EXPECT_EQ(model->focusPath, "/Volumes/Data/Users/me");
    map();
    // The map has no such path. Both triggers below try the request, and both must leave it
    // pending and the list view in place.
    model->focusPath = "/Volumes/Data/nowhere";
    page.modelChanged();
    page.sessionPresentationChanged();
    EXPECT_EQ(model->focusPath, "/Volumes/Data/nowhere");
    EXPECT_EQ(page.presentation(), ExplorePresentation::list);

    model->focusPath = "/Volumes/Data/Users/me";
    // The path is in the map now, so the request is used up and the view switches at once. The
    // focused node shows in the session's presentation later, hence the pumping.
    page.modelChanged();
    EXPECT_EQ(model->focusPath, std::nullopt);
    EXPECT_EQ(page.presentation(), ExplorePresentation::map);
    ASSERT_TRUE(h.pumpUntil([&] {
        const auto& p = session.presentation().value();
        return p && p->currentNode && p->currentNode->path == "/Volumes/Data/Users/me";
    })) << (session.presentation().value() && session.presentation().value()->currentNode
                ? session.presentation().value()->currentNode->path
                : std::string("none"));

    // A new volume drops a pending request.
    model->focusPath = "/Volumes/Data/nowhere";
    // The pending path could still not be found, so it is the changed volume id that drops it.
    model->volume.id = "OTHER";
    page.modelChanged();
    EXPECT_EQ(model->focusPath, std::nullopt);
}

// --- The largest items -------------------------------------------------------------

TEST(LargestItems, ListsIndividualItemsFromTheMinimumUpInSizeOrder) {
    DiskMapNode root = folder("/", 0, {
        folder("/a", 3'000'000'000, {leaf("/a/exact", 500'000'000), leaf("/a/under", 499'999'999),
                                     leaf("/a/first-equal", 700'000'000)}),
        pseudo("disk://other-used", "Other used space", 9'000'000'000),
        leaf("/b/second-equal", 700'000'000),
        []{ auto n = leaf("/c/.other", 800'000'000); n.name = "Other folders"; return n; }(),
        []{ auto n = leaf("usage:///Root files", 800'000'000); n.id = "usage:///Root files"; return n; }(),
        leaf("/big", 2'000'000'000),
    });
    // The minimum is inclusive: 500'000'000 stays and 499'999'999 falls out. The two items of
    // 700'000'000 keep the order in which the tree holds them.
    auto items = largestItems(root, 500'000'000, "");
    std::vector<std::string> paths;
    for (const auto* n : items) paths.push_back(n->path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/big", "/a/first-equal", "/b/second-equal", "/a/exact"}));
}

TEST(LargestItems, QueriesAreLiteralAndIgnoreCase) {
    DiskMapNode root = folder("/", 0, {leaf("/x/Movie*.MOV", 1), leaf("/x/movie.mov", 1), leaf("/x/100%", 1),
                                      leaf("/x/1000", 1), leaf("/x/with space", 1)});
    // A minimum of 0 lets every size through, so the query alone decides what comes back.
    auto names = [&](const std::string& query) {
        std::vector<std::string> out;
        for (const auto* n : largestItems(root, 0, query)) out.push_back(n->name);
        return out;
    };
    // As a wildcard, *.mov would match movie.mov too. Taken literally, it needs a star in the
    // text.
    EXPECT_EQ(names("*.mov"), (std::vector<std::string>{"Movie*.MOV"}));
    EXPECT_EQ(names("0%"), (std::vector<std::string>{"100%"}));
    EXPECT_EQ(names(" "), (std::vector<std::string>{"with space"}));
    // No name contains a slash, so this match shows that the path is searched as well as the name.
    EXPECT_EQ(names("/X/"), names("x"));
    EXPECT_TRUE(containsIgnoringCase("DİYARBAKIR", "diyarbakır", "tr_TR"));
    EXPECT_FALSE(containsIgnoringCase("DİYARBAKIR", "diyarbakır", "en_US"));
}

TEST(LargestItems, CapsAtTwoHundredAndWalksADeepChainWithoutRecursion) {
    DiskMapNode root = folder("/", 0);
    // One item more than the limit, with sizes rising from 1000 to 1200. The largest is added
    // last, so cutting to 200 before sorting would lose it.
    for (int i = 0; i < 201; ++i) root.children.push_back(leaf("/f" + std::to_string(i), 1000 + i));
    LargestItemsInputs in;
    in.root = &root;
    auto items = largestItems(root, 0, "");
    // The inputs hold plain pointers, so the tree and the list must outlive the call that presents
    // them.
    in.items = &items;
    auto p = presentLargestItems(in);
    EXPECT_EQ(p.rows.size(), 200u);
    EXPECT_EQ(p.countText, "200 items");
    EXPECT_EQ(items.front()->path, "/f200");

    DiskMapNode chain = leaf("/deep", 600'000'000);
    // Wraps the chain from the inside out, giving 100'000 nested folders. Moving matters here:
    // copying a node would copy its children recursively through the levels below.
    for (int i = 0; i < 100'000; ++i) {
        DiskMapNode parent = folder("/d", 600'000'000);
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    DiskMapNode deepRoot = folder("/", 0);
    deepRoot.children.push_back(std::move(chain));
    auto deep = largestItems(deepRoot, 500'000'000, "");
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0]->path, "/deep");
    // Tear the chain down without deep recursion either.
    std::vector<DiskMapNode> pending;
    pending.push_back(std::move(deepRoot));
    while (!pending.empty()) {
        DiskMapNode n = std::move(pending.back());
        pending.pop_back();
        // The children are moved to the work list before n goes away, so its destructor finds an
        // empty list and does not descend through the chain.
        for (auto& c : n.children) pending.push_back(std::move(c));
        n.children.clear();
    }
}

TEST(LargestItems, RowsOfferTheRightActionAndShowHomeAsTilde) {
    auto own = std::make_shared<const ScanCandidate>(test::candidate("/home/me/a.iso", 900));
    // This candidate is not attached to its node. The row can find it through the cleanupCandidate
    // callback alone.
    ScanCandidate elsewhere = test::candidate("/home/me/b.iso", 800);
    DiskMapNode root = folder("/", 0, {leaf("/home/me/a.iso", 900, own), leaf("/home/me/b.iso", 800),
                                      leaf("/home/mee/c", 1), leaf("/home/me", 0), leaf("/opt/\xff", 0)});
    auto items = largestItems(root, 0, "");
    LargestItemsInputs in;
    in.root = &root;
    in.items = &items;
    in.home = "/home/me";
    in.cleanupCandidate = [&](const std::string& path) {
        return path == elsewhere.path ? std::optional(elsewhere) : std::nullopt;
    };
    // Asked for a path with no candidate from either source: a yes gives the row the pick action,
    // a no gives it none.
    in.canPickForCleanup = [](const std::string& path) { return path == "/home/mee/c"; };
    in.selectedCandidateIDs = {own->id};
    auto p = presentLargestItems(in);
    ASSERT_EQ(p.rows.size(), 5u);
    EXPECT_EQ(p.rows[0].displayedPath, "~/a.iso");
    EXPECT_EQ(p.rows[0].toolTip, "a.iso\n~/a.iso") << "whole, for a row too narrow for its texts";
    EXPECT_EQ(p.rows[0].actionTitle, "Remove from cleanup");
    EXPECT_EQ(p.rows[1].actionTitle, "Add to cleanup");
    EXPECT_EQ(p.rows[1].action, LargestItemRowPresentation::Action::setInCleanup);
    // /home/mee begins with the same letters as the home but is another folder, so the tilde
    // replaces whole path components, not a text prefix.
    EXPECT_EQ(p.rows[2].displayedPath, "/home/mee/c");
    EXPECT_EQ(p.rows[2].action, LargestItemRowPresentation::Action::pick);
    EXPECT_EQ(p.rows[3].displayedPath, "~");
    EXPECT_EQ(p.rows[3].action, LargestItemRowPresentation::Action::none);
    EXPECT_TRUE(p.rows[3].actionTitle.empty());
    EXPECT_EQ(p.rows[4].name, "\uFFFD");
    EXPECT_EQ(p.rows[4].node->path, "/opt/\xff");  // the action's bytes stay the map's
    // An empty item still gets a bar of 4, so the row does not look as if its bar were missing.
    EXPECT_EQ(p.rows[4].barWidth, 4);
    // Bars are scaled to the largest row, which gets 80: 800 of 900 gives about 71.1.
    EXPECT_DOUBLE_EQ(p.rows[1].barWidth, 800 * 80.0 / 900);
    EXPECT_EQ(largestItemBarWidth(1, 1), 80);
    // A largest size of 0 must not cause a division by zero: a size of 1 gets the full 80, a size
    // of 0 the minimum of 4.
    EXPECT_EQ(largestItemBarWidth(1, 0), 80);
    EXPECT_EQ(largestItemBarWidth(0, 0), 4);
}

TEST(LargestItems, EmptyStatesAndTheCacheKeyedByTreeMinimumAndQuery) {
    // With no root there are two empty states, told apart by whether a scan is running.
    LargestItemsInputs in;
    EXPECT_EQ(presentLargestItems(in).emptyTitle, "Map this disk first");
    in.isMapping = true;
    EXPECT_EQ(presentLargestItems(in).emptyTitle, "Mapping this disk…");
    auto root = std::make_shared<const DiskMapNode>(folder("/", 0));
    LargestItemsCache cache;
    in.root = root.get();
    // Points at the list inside the cache, so the presentation is made before the cache is asked
    // for another key.
    in.items = &cache.items(root, 0, "");
    auto p = presentLargestItems(in);
    EXPECT_TRUE(p.nothingMatches);
    // isMapping is still set from above, which adds "so far" to the count.
    EXPECT_EQ(p.countText, "0 items so far");
    cache.items(root, 0, "");
    EXPECT_EQ(cache.walks(), 1u);
    // From here each call changes one part of the key: the minimum, the query, then the tree. The
    // last tree has equal contents but is another object, and it is still walked: 1 + 3 = 4.
    cache.items(root, 1, "");
    cache.items(root, 1, "q");
    cache.items(std::make_shared<const DiskMapNode>(folder("/", 0)), 1, "q");
    EXPECT_EQ(cache.walks(), 4u);
}

TEST(MeasureButton, IsOfferedOnlyWhenTheSessionHasAMeasurerForTheStartupVolume) {
    for (bool withMeasurer : {true, false}) {
        SessionHarness h;
        auto d = h.dependencies();
        // The measurer has to be removed before the session is created from these dependencies,
        // which is why the test does not use h.make().
        if (!withMeasurer) d.protectedSpaceMeasurer = {};
        h.session = DiskMapSession::create(std::move(d));
        h.tasks = h.session->tasks();
        StorageVolume volume = dataVolume();
        // Both rounds use a startup volume, so the measurer is the one thing that differs between
        // them.
        volume.isStartup = true;
        DiskAnalyzerInputs in;
        in.volume = volume;
        in.storage = {volume.total, volume.available};
        DiskAnalyzerCard card(*h.session, in);
        card.appeared();
        ASSERT_TRUE(h.session->workerIsStartup());
        EXPECT_EQ(card.measureAction().isAvailable, withMeasurer) << withMeasurer;
    }
}

}  // namespace
}  // namespace dravik
