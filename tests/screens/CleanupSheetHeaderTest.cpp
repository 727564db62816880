/*
 * Pins down what the cleanup sheet's header and list layout show for a given plan, stage and set
 * of inputs. A plan is first reduced to facts (total size, uninstalled app, where the picked items
 * start), and the presenter then combines those facts with the stage and the sheet inputs. The
 * facts are a snapshot, so a test that edits its plan has to compute them again before presenting.
 * The later tests cover the queue badge, the note that explains a review, saturating totals, and
 * the headings, dividers and height of the list.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CleanupSheetFixtures.h"
#include "screens/cleanup/CleanupSheetHeader.h"

namespace dravik {
namespace {

using Kind = CleanupSheetStage::Kind;
using Segment = CleanupDiskMeter::Segment;

// The plan adds up to 3 GB while the receipt reports 2.5 GB, so an expected text shows which of
// the two it was built from. The disk has 250 GB free, a third figure that can't be mistaken for
// either.
struct HeaderFixture {
    HeaderFixture() {
        plan = test::planOf({1'500'000'000, 1'000'000'000, 500'000'000});
        // Taken once from the plan above. A test that changes the plan afterwards would present
        // stale facts, so the tests using this fixture change the inputs instead.
        facts = CleanupSheetPlanFacts::of(plan);
        in.disk = {"Computer", 1'000'000'000'000, 250'000'000'000, 0};
        record = test::receiptOf(plan, 2'500'000'000);
    }
    // Reads the inputs at the time of the call, so a test can edit them between two calls and
    // compare the headers.
    CleanupSheetHeader header(const CleanupSheetStage& stage) const {
        return presentCleanupSheetHeader(plan, facts, stage, in);
    }
    CleanupPlan plan;
    CleanupSheetPlanFacts facts;
    CleanupSheetInputs in;
    CleanupRecord record;
};

TEST(CleanupSheetHeader, HeroCaptionHeadingAndMeterPerStage) {
    HeaderFixture f;
    CleanupProgressState progress;
    progress.completedPlanItems = 1;
    progress.movedBytes = 1'500'000'000;
    CleanupRecord twoSkipped = f.record;
    twoSkipped.failures = {{Uuid::random(), "Item 1", "Busy"}, {Uuid::random(), "Item 2", "Busy"}};
    CleanupRecord oneBack = f.record;
    oneBack.recoveryFailures = {{Uuid::random(), "Item 1", "Exists"}};
    CleanupRecord threeBack = f.record;
    // Blank failures are enough here, because the caption depends on how many there are. Three of
    // them check the plural wording against the single failure above.
    threeBack.recoveryFailures = {{}, {}, {}};

    // The expected heading is the hero and the caption joined by a space, except in review, where
    // it is a question with the size and the count.
    struct Case {
        CleanupSheetStage stage;
        std::string hero, caption, heading;
        Segment segment;
    };
    // The figures change source along the way. Review and moving measure against the plan's 3 GB,
    // and the stages from the Trash to undoing show the receipt's 2.5 GB. Freed shows the disk's
    // 250 GB free as its hero but still marks the receipt's 2.5 GB on the meter, and undone marks
    // nothing.
    const Case cases[] = {
        {CleanupSheetStage::review(), "3 GB", "3 items to move to Trash", "Move these items to Trash? 3 GB, 3 items.",
         Segment::selected(3'000'000'000)},
        {CleanupSheetStage::moving(std::nullopt), "Zero KB", "of 3 GB moved to Trash",
         "Zero KB of 3 GB moved to Trash", Segment::moving(0, 3'000'000'000)},
        {CleanupSheetStage::moving(progress), "1.5 GB", "of 3 GB moved to Trash", "1.5 GB of 3 GB moved to Trash",
         Segment::moving(1'500'000'000, 3'000'000'000)},
        {CleanupSheetStage::withRecord(Kind::inTrash, f.record), "2.5 GB",
         "in Trash, still using space until it's deleted.",
         "2.5 GB in Trash, still using space until it's deleted.", Segment::inTrash(2'500'000'000)},
        {CleanupSheetStage::withRecord(Kind::inTrash, twoSkipped), "2.5 GB",
         "in Trash \u00B7 2 skipped, still using space until it's deleted.",
         "2.5 GB in Trash \u00B7 2 skipped, still using space until it's deleted.", Segment::inTrash(2'500'000'000)},
        {CleanupSheetStage::withRecord(Kind::emptying, f.record), "2.5 GB", "Emptying Trash\u2026",
         "2.5 GB Emptying Trash\u2026", Segment::inTrash(2'500'000'000)},
        {CleanupSheetStage::withRecord(Kind::deleting, f.record), "2.5 GB", "Deleting for good\u2026",
         "2.5 GB Deleting for good\u2026", Segment::inTrash(2'500'000'000)},
        {CleanupSheetStage::withRecord(Kind::undoing, f.record), "2.5 GB", "Putting items back\u2026",
         "2.5 GB Putting items back\u2026", Segment::inTrash(2'500'000'000)},
        {CleanupSheetStage::withRecord(Kind::freed, f.record), "250 GB", "free on Computer now",
         "250 GB free on Computer now", Segment::freed(2'500'000'000)},
        {CleanupSheetStage::withRecord(Kind::undone, f.record), "Undone", "Everything is back where it was.",
         "Undone Everything is back where it was.", Segment::none()},
        {CleanupSheetStage::withRecord(Kind::undone, oneBack), "Undone", "1 item couldn\u2019t go back.",
         "Undone 1 item couldn\u2019t go back.", Segment::none()},
        {CleanupSheetStage::withRecord(Kind::undone, threeBack), "Undone", "3 items couldn\u2019t go back.",
         "Undone 3 items couldn\u2019t go back.", Segment::none()},
    };
    for (const Case& c : cases) {
        // Several cases share a stage key, such as the two for the Trash and the three for undone,
        // so the caption is added to tell them apart in a failure message.
        SCOPED_TRACE(c.stage.key() + " " + c.caption);
        const CleanupSheetHeader h = f.header(c.stage);
        EXPECT_EQ(h.hero, c.hero);
        EXPECT_EQ(h.caption, c.caption);
        EXPECT_EQ(h.accessibilityHeading, c.heading);
        EXPECT_EQ(h.meterSegment, c.segment);
        EXPECT_EQ(h.heroColor, c.stage.kind() == Kind::freed ? TXColor::accentDeep : TXColor::text);
    }
}

// The app sits at index 1, so looking at the first item alone would miss it.
TEST(CleanupSheetHeader, UninstallNamesTheAppEvenWhenItIsNotFirst) {
    CleanupPlan plan = test::planOf({10, 20});
    plan.origin = CleanupOrigin::uninstall;
    // The newline must become a space and the right-to-left override must vanish, or a display
    // name could break or reorder the caption.
    plan.items[1].displayName = "Sketch\nPad \u202Eevil";
    plan.items[1].path = "/Applications/Sketch.app";
    plan.items[0].safety = SafetyLevel::review;
    const CleanupSheetPlanFacts facts = CleanupSheetPlanFacts::of(plan);
    EXPECT_EQ(facts.uninstalledApp, "Sketch Pad evil");
    EXPECT_EQ(presentCleanupSheetHeader(plan, facts, CleanupSheetStage::review(), {}).caption,
              "Sketch Pad evil and the data it keeps go to Trash");

    // A folder inside the bundle doesn't count as the app. With no app to name, the caption falls
    // back to counting the items.
    plan.items[1].path = "/Applications/Sketch.app/Contents";
    EXPECT_EQ(presentCleanupSheetHeader(plan, CleanupSheetPlanFacts::of(plan), CleanupSheetStage::review(), {}).caption,
              "2 items to move to Trash");
    // The path is an app again, but a manual plan still yields no name: the origin and the path
    // both have to fit.
    plan.origin = CleanupOrigin::manual;
    plan.items[1].path = "/Applications/Sketch.app";
    EXPECT_FALSE(CleanupSheetPlanFacts::of(plan).uninstalledApp);
}

TEST(CleanupSheetHeader, QueueBadgeNamesEachClientOnceAndCountsProposals) {
    // Three proposals from two clients: the number counts entries, while the names are listed once
    // each.
    EXPECT_EQ(cleanupQueueBadge({"Claude Code", "Claude Code", "An AI agent"}),
              "3 more reviews waiting from Claude Code and An AI agent");
    EXPECT_EQ(cleanupQueueBadge({"Codex"}), "1 more review waiting from Codex");
    // Names keep the order of their first appearance, with commas and a final "and". The repeated
    // Cursor raises the count to 4 but adds no name.
    EXPECT_EQ(cleanupQueueBadge({"Codex", "Cursor", "Claude", "Cursor"}),
              "4 more reviews waiting from Codex, Cursor and Claude");
    // An empty queue gives no badge at all, not one that says zero.
    EXPECT_FALSE(cleanupQueueBadge({}));

    HeaderFixture f;
    f.in.agent.waitingClientNames = {"Codex"};
    EXPECT_TRUE(f.header(CleanupSheetStage::review()).queueBadge);
    EXPECT_FALSE(f.header(CleanupSheetStage::moving(std::nullopt)).queueBadge);
}

TEST(CleanupSheetHeader, AgentNoteBeatsFloorNoteAndOnlyThisPlansFloorCounts) {
    HeaderFixture f;
    const CleanupSheetHeader plain = f.header(CleanupSheetStage::review());
    EXPECT_EQ(plain.note, CleanupSheetHeader::Note::none);
    EXPECT_FALSE(plain.freeSpaceRequestTitle);
    EXPECT_FALSE(plain.offersDeleteForGood);

    // This floor review belongs to a random plan ID, so it must change neither the note nor the
    // offer to delete for good.
    f.in.floorReview = FreeSpaceFloorReview{Uuid::random(), 20'000'000'000, 1, 2};
    EXPECT_EQ(f.header(CleanupSheetStage::review()).note, CleanupSheetHeader::Note::none);
    EXPECT_FALSE(f.header(CleanupSheetStage::review()).offersDeleteForGood);

    // Matching the plan ID is the one change, and it brings the note, the request title and the
    // offer together.
    f.in.floorReview->planID = f.plan.id;
    const CleanupSheetHeader floor = f.header(CleanupSheetStage::review());
    EXPECT_EQ(floor.note, CleanupSheetHeader::Note::floor);
    EXPECT_EQ(floor.noteContent, (ReviewReasonNote{"gauge.with.dots.needle.33percent", "Under 20 GB free",
                                                   "Picked to get you back above it."}));
    EXPECT_EQ(floor.freeSpaceRequestTitle, "Free the space now");
    EXPECT_TRUE(floor.offersDeleteForGood);

    const ReviewReasonNote agentNote{"sparkles", "Claude Code proposed this cleanup", "Old caches"};
    // The proposal doesn't ask for space now, so its note replaces the floor's and the floor's
    // request title goes too.
    f.in.agent.proposal = CleanupSheetAgentValues::Proposal{agentNote, false, "Claude Code"};
    const CleanupSheetHeader agent = f.header(CleanupSheetStage::review());
    EXPECT_EQ(agent.note, CleanupSheetHeader::Note::agentProposal);
    EXPECT_EQ(agent.noteContent, agentNote);
    EXPECT_FALSE(agent.freeSpaceRequestTitle);
    EXPECT_TRUE(agent.offersDeleteForGood);  // the floor still asks for it

    f.in.agent.proposal->freeSpaceNow = true;
    EXPECT_EQ(f.header(CleanupSheetStage::review()).freeSpaceRequestTitle,
              "Claude Code asked to free the space now");
    // Without the floor review, the agent's own request is enough to keep the offer.
    f.in.floorReview.reset();
    EXPECT_TRUE(f.header(CleanupSheetStage::review()).offersDeleteForGood);
    // The proposal is still set here, so it is the stage that hides the note.
    EXPECT_EQ(f.header(CleanupSheetStage::withRecord(Kind::inTrash, f.record)).note, CleanupSheetHeader::Note::none);
}

TEST(CleanupSheetHeader, DamagedSizesSaturateThePlanTotal) {
    const CleanupPlan plan = test::planOf({std::numeric_limits<std::int64_t>::max(), 5, -3});
    // The sum is clamped at each step, in item order: the maximum plus 5 stays at the maximum,
    // then -3 brings it to the maximum minus 3. Adding 5 and -3 first would end at the maximum
    // instead.
    EXPECT_EQ(CleanupSheetPlanFacts::of(plan).total, std::numeric_limits<std::int64_t>::max() - 3);
    const CleanupPlan two = test::planOf({std::numeric_limits<std::int64_t>::max(), 5});
    EXPECT_EQ(CleanupSheetPlanFacts::of(two).total, std::numeric_limits<std::int64_t>::max());
}

TEST(CleanupSheetList, HeadingsDividersAndHeight) {
    CleanupPlan plan = test::planOf({1'000'000, 2'000'000, 3'000'000, 4'000'000});
    EXPECT_FALSE(CleanupSheetPlanFacts::of(plan).pickedStart);

    // Items 0 and 3 are picked with the user's own between them. Headings need the picked items to
    // form one block at the end, so there is no start index.
    plan.pickedForYou = std::set<Uuid>{plan.items[0].id, plan.items[3].id};
    EXPECT_FALSE(CleanupSheetPlanFacts::of(plan).pickedStart) << "picked first: no headings";

    plan.pickedForYou = std::set<Uuid>{plan.items[2].id, plan.items[3].id};
    const CleanupSheetPlanFacts facts = CleanupSheetPlanFacts::of(plan);
    ASSERT_EQ(facts.pickedStart, 2u);
    // Each heading sums its own group: 1 MB and 2 MB make 3 MB here, and 3 MB and 4 MB make the 7
    // MB below.
    EXPECT_EQ(CleanupSheetList::headingAt(facts, 0),
              (CleanupSheetGroupHeading{"Added by you", "2 items \u00B7 3 MB"}));
    EXPECT_FALSE(CleanupSheetList::headingAt(facts, 1));
    EXPECT_EQ(CleanupSheetList::headingAt(facts, 2),
              (CleanupSheetGroupHeading{"Picked for you", "2 items \u00B7 7 MB"}));
    EXPECT_TRUE(CleanupSheetList::dividerAfter(plan, facts, 0));
    EXPECT_FALSE(CleanupSheetList::dividerAfter(plan, facts, 1)) << "none before the picked heading";
    EXPECT_TRUE(CleanupSheetList::dividerAfter(plan, facts, 2));
    EXPECT_FALSE(CleanupSheetList::dividerAfter(plan, facts, 3)) << "none after the last";
    // An index past the end must answer false without reading an item.
    EXPECT_FALSE(CleanupSheetList::dividerAfter(plan, facts, 99));

    // Repeated item ids (a damaged plan): no divider after any copy of the last id.
    CleanupPlan repeated = test::planOf({1, 2, 3});
    repeated.items[0].id = repeated.items[2].id;
    EXPECT_FALSE(CleanupSheetList::dividerAfter(repeated, CleanupSheetPlanFacts::of(repeated), 0));
    EXPECT_TRUE(CleanupSheetList::dividerAfter(repeated, CleanupSheetPlanFacts::of(repeated), 1));

    const CleanupPlan one = test::planOf({1});
    EXPECT_FALSE(CleanupSheetList::dividerAfter(one, CleanupSheetPlanFacts::of(one), 0));

    // A row takes 62 and the list 12 more, so two rows make 136. The two headings add 68 and open
    // crates add their own height, as in 136 + 68 + 159 = 363. Ten rows would need 632 but get
    // 384, the height of six.
    EXPECT_EQ(CleanupSheetList::height(10, false, 0), 384);
    EXPECT_EQ(CleanupSheetList::height(2, false, 0), 136);
    EXPECT_EQ(CleanupSheetList::height(2, true, 0), 204);
    EXPECT_EQ(CleanupSheetList::height(2, false, 159), 295);
    EXPECT_EQ(CleanupSheetList::height(2, true, 159), 363);
    EXPECT_EQ(CleanupSheetList::height(0, false, 0), 12);
}

}  // namespace
}  // namespace dravik
