/*
 * Drives a MakeRoomWorkspace against recording fakes and checks the MakeRoomPresentation it
 * builds, the calls it sends to its port and the changes it makes to the draft. A test fills the
 * fake model and its draft, builds the workspace, then reads refresh(). After changing the model
 * it usually calls tell() with the kind of change, because that is how the workspace hears of it,
 * and refreshes again. User actions go in through perform() or the direct commands, and their
 * effects show up in the model's calls list, in the shared draft or in the next presentation. A
 * few tests call the free functions planSubtitle() and nextStep() on hand-built plans, so exact
 * boundaries need no workspace.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "FakeAccessibilitySettings.h"
#include "RecordingAnnouncer.h"
#include "RecordingMakeRoomPort.h"
#include "screens/makeroom/MakeRoomWorkspace.h"

namespace dravik::test {
namespace {

// Decimal gigabyte, the unit of the goal numbers: a goal of 5 reaches the port as 5000000000
// bytes. A binary gigabyte here would break every exact-cover case, such as 3 GB + 3 GB meeting a
// goal of 6.
constexpr std::int64_t GB = 1'000'000'000;

// Holds the fakes by shared_ptr and hands the same objects to the workspace, so a test can alter
// or inspect them while the workspace is using them.
struct Page {
    std::shared_ptr<RecordingMakeRoomPort> model = std::make_shared<RecordingMakeRoomPort>();
    std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
    std::shared_ptr<FakeAccessibilitySettings> accessibility = std::make_shared<FakeAccessibilitySettings>();
    // Empty until make() runs, which lets a test prepare the model and draft first. Being declared
    // last, it is destroyed first, while the page still holds the fakes.
    std::unique_ptr<MakeRoomWorkspace> workspace;

    // The returned reference stays valid as long as the page lives and make() isn't called again,
    // since a second call replaces the workspace.
    MakeRoomWorkspace& make() {
        workspace = std::make_unique<MakeRoomWorkspace>(model, announcer, accessibility);
        return *workspace;
    }
    // The draft belongs to the model, so choices made before make() are already there when the
    // workspace is built.
    MakeRoomDraft& draft() { return model->draft; }
};

TEST(MakeRoomWorkspace, StageFollowsTheModelInItsTestOrder) {
    struct Case {
        const char* name;
        bool connected, scanning;
        ScanStatus status;
        bool needsRefresh, withItem;
        MakeRoomStage stage;
    };
    // Rows run from the strongest condition to the weakest, and several set a weaker condition
    // too, to prove which one wins. A lost connection beats a running scan, a running scan beats
    // neverScanned, and both neverScanned and failed beat needsRefresh. The last row uses partial
    // to show that an incomplete scan can still yield a plan.
    const Case cases[] = {
        {"disconnected with a saved scan", false, false, ScanStatus::ready, false, true, MakeRoomStage::disconnected},
        {"disconnected while scanning", false, true, ScanStatus::ready, false, true, MakeRoomStage::disconnected},
        {"scanning", true, true, ScanStatus::neverScanned, false, true, MakeRoomStage::searching},
        {"never scanned", true, false, ScanStatus::neverScanned, true, false, MakeRoomStage::neverSearched},
        {"failed", true, false, ScanStatus::failed, true, true, MakeRoomStage::searchUnfinished},
        {"stale", true, false, ScanStatus::ready, true, true, MakeRoomStage::needsRefresh},
        {"nothing", true, false, ScanStatus::ready, false, false, MakeRoomStage::nothingFound},
        {"ready", true, false, ScanStatus::partial, false, true, MakeRoomStage::planReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.model->volume.isConnected = c.connected;
        page.model->scanning = c.scanning;
        page.model->scan.status = c.status;
        page.model->needsRefresh = c.needsRefresh;
        if (c.withItem) page.model->scan.candidates.push_back(plannable("a", GB));
        MakeRoomWorkspace& w = page.make();
        const MakeRoomPresentation& p = w.refresh();
        EXPECT_EQ(p.stage, c.stage);
        // A plan exists in just these two stages. In the others the pointer is null, so code
        // reading p.plan must check the stage or the pointer first.
        EXPECT_EQ(p.plan != nullptr, c.stage == MakeRoomStage::nothingFound || c.stage == MakeRoomStage::planReady);
        EXPECT_EQ(p.reconnect.has_value(), c.stage == MakeRoomStage::disconnected);
        EXPECT_EQ(p.goalCard.has_value(), c.stage != MakeRoomStage::disconnected);
        EXPECT_EQ(p.summaryBar.has_value(), c.stage == MakeRoomStage::planReady);
        EXPECT_EQ(p.howItWorks.has_value(), c.stage == MakeRoomStage::neverSearched);
        EXPECT_EQ(p.searchCard.has_value(), c.stage == MakeRoomStage::searching);
    }
}

// The goal of 6 GB needs both 3 GB items, so the sizes tie and safety alone decides their order.
// The removed list must also put safe items first, by falling size, and then the review item, even
// though that one is the largest at 5 GB.
TEST(MakeRoomWorkspace, PlanPutsSafeBeforeAStagedReviewItemOfEqualSizeAndRemovedInDisplayOrder) {
    Page page;
    ScanCandidate safe = plannable("safe", 3 * GB);
    ScanCandidate review = plannable("review", 3 * GB, SafetyLevel::review, ScanCategory::installers);
    ScanCandidate goneSmall = plannable("small", GB);
    ScanCandidate goneBig = plannable("big", 2 * GB);
    ScanCandidate goneReview = plannable("old installer", 5 * GB, SafetyLevel::review, ScanCategory::installers);
    ScanCandidate unavailable = plannable("unavailable", GB);
    // This item, the one without an identity and the kept one are all omitted from the draft
    // further down, yet must not appear among the removed items: a missing file, an unidentified
    // file or a kept path can't be put back into the plan.
    unavailable.state = CandidateState::missing;
    ScanCandidate noIdentity = plannable("no identity", GB);
    noIdentity.fileSystemIdentity.reset();
    ScanCandidate keptOne = plannable("kept", GB);
    page.model->kept = {keptOne.path};
    // A copy shares everything with the first item except its display name, so it stands for the
    // same candidate listed twice. It must add neither a second row nor another 3 GB to the plan.
    ScanCandidate repeated = safe;
    repeated.displayName = "repeated";
    page.model->scan.candidates = {review, goneReview, goneSmall, safe, goneBig, unavailable, noIdentity, keptOne,
                                   repeated};
    page.draft().applyTarget(6);
    // A review item enters the plan because the draft stages it; without this line only the safe 3
    // GB could count toward the goal.
    page.draft().addReviewCandidate(review);
    for (const ScanCandidate& c : {goneSmall, goneBig, goneReview, unavailable, noIdentity, keptOne})
        page.draft().omitCandidate(c);
    MakeRoomWorkspace& w = page.make();

    const std::shared_ptr<const MakeRoomPlan> plan = w.currentPlan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(names(plan->planned), (std::vector<std::string>{"safe", "review"}));
    EXPECT_EQ(plan->plannedBytes, 6 * GB);
    // big (2 GB) comes before small (1 GB), then the 5 GB review item. Sorting by size alone would
    // put the old installer first.
    EXPECT_EQ(names(plan->removed), (std::vector<std::string>{"big", "small", "old installer"}));
    // Segments follow the same order as the planned items: the safe part of the meter first, then
    // the part that needs review.
    const std::vector<MakeRoomMeterSegment> segments = plan->meterSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_FALSE(segments[0].needsReview);
    EXPECT_TRUE(segments[1].needsReview);
    EXPECT_TRUE(w.hasManualChoices());
}

// The ten-row limit spans both groups together, and each showMore raises it by ten. With a 1 GB
// goal one of the four safe items is planned, leaving 3 + 20 = 23 rows to page through.
TEST(MakeRoomWorkspace, MoreSectionShowsTenAtATimeAndRemovedWhole) {
    Page page;
    for (int i = 0; i < 4; ++i) page.model->scan.candidates.push_back(plannable("safe " + std::to_string(i), GB));
    for (int i = 0; i < 20; ++i)
        page.model->scan.candidates.push_back(
            plannable("review " + std::to_string(i), GB, SafetyLevel::review, ScanCategory::leftovers));
    page.draft().applyTarget(1);
    MakeRoomWorkspace& w = page.make();

    // Returns the number of visible rows in each group of the second section, the one holding
    // items outside the plan. at() throws if that section is absent, rather than reading past the
    // end.
    auto shown = [&](const MakeRoomPresentation& p) {
        std::vector<std::size_t> sizes;
        for (const MakeRoomRowGroup& g : p.sections.at(1).groups) sizes.push_back(g.items.size());
        return sizes;
    };
    const MakeRoomPresentation* p = &w.refresh();
    ASSERT_EQ(p->sections.size(), 2u);
    // Refers into the current presentation, so it is read only before the next refresh().
    const MakeRoomSection& more = p->sections[1];
    EXPECT_EQ(more.title, "More you could add");
    EXPECT_EQ(more.subtitle, "Not needed for your goal");
    // Safe items take the first 3 of the 10 places and review items the other 7, which leaves 23 -
    // 10 = 13 for the button. The group headings still count every item, shown or not.
    EXPECT_EQ(shown(*p), (std::vector<std::size_t>{3, 7}));  // one safe item is planned
    EXPECT_EQ(more.groups[0].heading, "Also safe to remove · 3");
    EXPECT_EQ(more.groups[1].heading, "Review first · 20");
    ASSERT_TRUE(more.showMore);
    EXPECT_EQ(more.showMore->title, "Show 10 more of 13");
    EXPECT_EQ(more.note, "Personal files are never added for you");

    w.perform(MakeRoomAction::showMore);
    p = &w.refresh();
    EXPECT_EQ(shown(*p), (std::vector<std::size_t>{3, 17}));
    // Twenty of 23 rows are visible, so the step shrinks to the 3 that remain instead of offering
    // ten.
    EXPECT_EQ(p->sections[1].showMore->title, "Show 3 more of 3");
    w.perform(MakeRoomAction::showMore);
    p = &w.refresh();
    // The third page reveals the last rows, and the button disappears instead of offering zero.
    EXPECT_FALSE(p->sections[1].showMore);
}

TEST(MakeRoomWorkspace, MoreSectionWithFourNotNeededAndTwentyToCheck) {
    Page page;
    // A goal of 1 GB met by one 1 GB item; four smaller safe items are not needed.
    page.model->scan.candidates.push_back(plannable("fits", GB));
    // Spare items are far smaller than the goal, so the single 1 GB item stays the obvious way to
    // meet it and all four fall into notNeeded.
    for (int i = 0; i < 4; ++i) page.model->scan.candidates.push_back(plannable("extra " + std::to_string(i), 100'000));
    for (int i = 0; i < 20; ++i)
        page.model->scan.candidates.push_back(
            plannable("check " + std::to_string(i), 1000 + i, SafetyLevel::review, ScanCategory::leftovers));
    page.draft().applyTarget(1);
    MakeRoomWorkspace& w = page.make();

    const MakeRoomPresentation* p = &w.refresh();
    ASSERT_EQ(p->sections.size(), 2u);
    EXPECT_EQ(p->plan->notNeeded.size(), 4u);
    EXPECT_EQ(p->sections[1].groups.size(), 2u);
    EXPECT_EQ(p->sections[1].groups[0].items.size(), 4u);
    // 4 spare items plus 6 to check make the first ten of 24, leaving 14. One more page gives 4 +
    // 16 = 20, leaving 4, and the next shows them all.
    EXPECT_EQ(p->sections[1].groups[1].items.size(), 6u);
    EXPECT_EQ(p->sections[1].showMore->title, "Show 10 more of 14");
    w.perform(MakeRoomAction::showMore);
    p = &w.refresh();
    EXPECT_EQ(p->sections[1].groups[1].items.size(), 16u);
    EXPECT_EQ(p->sections[1].showMore->title, "Show 4 more of 4");
    w.perform(MakeRoomAction::showMore);
    EXPECT_FALSE(w.refresh().sections[1].showMore);
}

// Removed items are exempt from the ten-row limit: all 12 appear with no showMore, so a person can
// find anything they took out. With a single group there is nothing to tell apart, hence no
// heading.
TEST(MakeRoomWorkspace, HeadingsOnlyWithTwoGroupsAndTwelveRemovedAllShown) {
    Page page;
    std::vector<ScanCandidate> removed;
    for (int i = 0; i < 12; ++i) removed.push_back(plannable("gone " + std::to_string(i), GB));
    page.model->scan.candidates = removed;
    // Omitting every candidate leaves the plan empty but still counts as changes by hand, which is
    // why the empty section offers a reset and the summary bar exists with its review button
    // disabled.
    for (const ScanCandidate& c : removed) page.draft().omitCandidate(c);
    MakeRoomWorkspace& w = page.make();
    const MakeRoomPresentation& p = w.refresh();
    ASSERT_EQ(p.sections.size(), 2u);
    ASSERT_EQ(p.sections[1].groups.size(), 1u);
    EXPECT_EQ(p.sections[1].groups[0].items.size(), 12u);
    EXPECT_FALSE(p.sections[1].groups[0].heading);
    EXPECT_FALSE(p.sections[1].showMore);
    EXPECT_FALSE(p.sections[1].note);
    EXPECT_EQ(p.sections[0].subtitle, "Nothing is in the plan yet.");
    EXPECT_EQ(p.sections[0].emptyText, "Check items below to add them.");
    ASSERT_TRUE(p.sections[0].reset);
    EXPECT_EQ(p.sections[0].reset->help, "Undo your changes to this plan. Items you chose to keep stay out.");
    EXPECT_EQ(p.summaryBar->title, "Nothing in your plan yet");
    EXPECT_FALSE(p.summaryBar->review.enabled);
}

TEST(MakeRoomWorkspace, PlanSubtitleCountsRecentItemsAndTheGoalBoundary) {
    const Date now = kNow;
    // The plan stores raw pointers to candidates. Keeping each one in its own allocation holds
    // those addresses steady when this vector grows, and keeps the items alive after planOf()
    // returns.
    std::vector<std::unique_ptr<ScanCandidate>> items;
    auto planOf = [&](std::vector<std::optional<double>> agesInDays, std::int64_t planned, std::int64_t target) {
        MakeRoomPlan plan;
        for (const auto& age : agesInDays) {
            items.push_back(std::make_unique<ScanCandidate>(plannable("x", 1)));
            // Ages are in days and turned into seconds. An absent age leaves modifiedAt empty, to
            // cover files whose modification time is unknown.
            items.back()->modifiedAt = age ? std::optional(now - *age * 86'400) : std::nullopt;
            plan.planned.push_back(items.back().get());
        }
        plan.plannedBytes = planned;
        plan.targetBytes = target;
        return plan;
    };
    const std::int64_t goal = 10'000'000'000;
    // Exactly 30 days already counts as untouched for a month, and planned bytes equal to the
    // target already count as reaching the goal.
    EXPECT_EQ(planSubtitle(planOf({40, 30}, goal, goal), now),
              "Fewest items to reach your goal, all untouched for a month");
    // 29.99 days is still recent, and so is an unknown date. Both items therefore count, and the
    // text speaks of all of them; with 2 recent out of 5 it gives the number instead.
    EXPECT_EQ(planSubtitle(planOf({29.99, std::nullopt}, goal, goal), now),
              "Fewest items to reach your goal. They changed recently and may grow back.");
    EXPECT_EQ(planSubtitle(planOf({1, 2, 40, 50, 60}, goal, goal), now),
              "Fewest items to reach your goal. 2 of them changed recently and may grow back.");
    // One byte short of the goal is enough to drop the claim, leaving an empty subtitle. An empty
    // plan is a separate case with its own text.
    EXPECT_EQ(planSubtitle(planOf({40}, goal - 1, goal), now), "");
    EXPECT_EQ(planSubtitle(planOf({}, 0, goal), now), "Nothing is in the plan yet.");

    // The same boundary decides the "More you could add" subtitle.
    Page page;
    // a and b add up to exactly 10'000'000'000 bytes. With b omitted the plan is one byte short,
    // so neither section may claim that the goal is met.
    ScanCandidate a = plannable("a", goal - 1);
    ScanCandidate b = plannable("b", 1);
    page.model->scan.candidates = {a, b};
    page.draft().applyTarget(10);
    page.draft().omitCandidate(b);
    MakeRoomWorkspace& w = page.make();
    EXPECT_EQ(w.refresh().sections.at(1).subtitle, "");
    EXPECT_EQ(w.refresh().sections.at(0).subtitle, "");
    // Including b, then omitting and including a, leaves both in the plan as explicit choices. The
    // new 5-byte c is thus the one left over, although a + c would reach the goal too;
    // plannedBytes equal to the goal, not goal + 4, confirms it.
    page.draft().includeSafeCandidate(b);
    page.draft().omitCandidate(a);
    page.draft().includeSafeCandidate(a);
    page.model->scan.candidates.push_back(plannable("c", 5));
    page.model->tell(MakeRoomModelChange::snapshot);
    const MakeRoomPresentation& p = w.refresh();
    EXPECT_EQ(p.plan->plannedBytes, goal);
    EXPECT_EQ(p.sections.at(1).subtitle, "Not needed for your goal");
}

// The plan is 6 GB short throughout the first four checks, and each one removes the reason for the
// step before it. The order is: search deeper, add suggestions, review the rest, everything found;
// a covered goal needs no step at all.
TEST(MakeRoomWorkspace, NextStepAfterAnOrdinaryScanAndAfterTheSearch) {
    using Kind = MakeRoomNextStep::Kind;
    MakeRoomPlan plan;
    plan.targetBytes = 10 * GB;
    plan.plannedBytes = 4 * GB;
    plan.recommendation.suggestedReviewCandidateIDs = {Uuid::random()};
    plan.recommendation.suggestedReviewCandidateBytes = 2 * GB;
    // Without the deeper search that comes first, even though a suggestion is waiting. With it,
    // the same plan offers the suggestion together with its count and bytes.
    EXPECT_EQ(nextStep(plan, false), (MakeRoomNextStep{Kind::searchDeeper}));
    EXPECT_EQ(nextStep(plan, true), (MakeRoomNextStep{Kind::addSuggestions, 1, 2 * GB}));
    plan.recommendation.suggestedReviewCandidateIDs.clear();
    // checkFirst keeps a pointer, so this candidate must outlive the plan's use of it.
    const ScanCandidate review = plannable("x", 1, SafetyLevel::review);
    plan.checkFirst.push_back(&review);
    EXPECT_EQ(nextStep(plan, true), (MakeRoomNextStep{Kind::reviewRest}));
    plan.checkFirst.clear();
    EXPECT_EQ(nextStep(plan, true), (MakeRoomNextStep{Kind::everythingFound}));
    plan.plannedBytes = plan.targetBytes;
    EXPECT_EQ(nextStep(plan, true), std::nullopt);
}

TEST(MakeRoomWorkspace, NextStepPanelsAndTheCoveredLine) {
    Page page;
    ScanCandidate safe = plannable("safe", 2 * GB);
    ScanCandidate review = plannable("installer", 3 * GB, SafetyLevel::review, ScanCategory::installers);
    page.model->scan.candidates = {safe, review};
    page.draft().applyTarget(10);
    MakeRoomWorkspace& w = page.make();

    // Points into the presentation, so it is fetched again after each change. The 2 GB safe item
    // leaves 8 of the 10 GB to find, and the 3 GB review item isn't counted because nobody has
    // staged it.
    const MakeRoomStatusPanel* panel = &*w.refresh().goalCard->progress->nextStep;
    EXPECT_EQ(panel->title, "Find the other 8 GB");
    EXPECT_EQ(panel->action, MakeRoomAction::searchForRoom);
    EXPECT_FALSE(panel->prominent);
    EXPECT_FALSE(w.refresh().header.searchAgain);  // the progress block offers the search instead

    // Marks the deeper search as done. The panel moves from searching to suggesting, and the
    // search button returns to the header because the progress block no longer offers it.
    page.model->aggressive = true;
    page.model->tell(MakeRoomModelChange::other);
    const MakeRoomPresentation& p = w.refresh();
    panel = &*p.goalCard->progress->nextStep;
    EXPECT_EQ(panel->title, "1 more suggestion could add 3 GB");
    EXPECT_EQ(panel->action, MakeRoomAction::addNextSuggestions);
    EXPECT_TRUE(p.header.searchAgain);

    w.perform(MakeRoomAction::addNextSuggestions);
    EXPECT_EQ(page.draft().addedReviewCandidateIDs().value(), std::set<Uuid>{review.id});
    EXPECT_EQ(page.draft().lastSuggestedReviewCount().value(), 1);
    // With the installer staged the plan holds 2 + 3 = 5 GB of 10, and no candidate is left. The
    // goal is still not met, so the panel reports that the search is exhausted and has no button
    // to press.
    panel = &*w.refresh().goalCard->progress->nextStep;
    EXPECT_EQ(panel->title, "That’s everything Dravik found");
    EXPECT_FALSE(panel->showsButton());

}

// The line appears only if safe items are left over, and its wording changes between one and
// several. The 1 GB item meets the goal alone, so each 1000-byte spare stays outside the plan.
TEST(MakeRoomWorkspace, CoveredLineCountsTheSafeItemsLeftOver) {
    for (int spare : {0, 1, 2}) {
        SCOPED_TRACE(spare);
        Page page;
        page.model->scan.candidates = {plannable("fits", GB)};
        for (int i = 0; i < spare; ++i) page.model->scan.candidates.push_back(plannable("spare", 1000));
        page.draft().applyTarget(1);
        const MakeRoomProgressBlock& block = *page.make().refresh().goalCard->progress;
        EXPECT_FALSE(block.nextStep);
        // Indexed by the number of spares; the null entry stands for no line at all.
        const char* lines[] = {nullptr, "Goal covered. 1 more safe item below if you want more.",
                               "Goal covered. 2 more safe items below if you want more."};
        EXPECT_EQ(block.coveredLine, lines[spare] ? std::optional<std::string>(lines[spare]) : std::nullopt);
    }
}

TEST(MakeRoomWorkspace, StagingSuggestionsAddsOnlyNewIdsAndCountsAll) {
    Page page;
    std::vector<ScanCandidate> reviews;
    for (int i = 0; i < 3; ++i)
        reviews.push_back(plannable("installer " + std::to_string(i), GB, SafetyLevel::review,
                                    ScanCategory::installers));
    page.model->scan.candidates = reviews;
    MakeRoomRecommendation suggesting;
    for (const ScanCandidate& c : reviews) suggesting.suggestedReviewCandidateIDs.push_back(c.id);
    page.model->fixedRecommendation = suggesting;
    // One of the three suggestions is already staged. Staging must leave it in place and add the
    // other two, while the recorded count covers all 3 suggestions, not just the 2 new ones.
    page.draft().addReviewCandidate(reviews[0]);
    MakeRoomWorkspace& w = page.make();

    w.stageSuggestedReviewCandidates();
    EXPECT_EQ(page.draft().addedReviewCandidateIDs().value().size(), 3u);
    EXPECT_EQ(page.draft().lastSuggestedReviewCount().value(), 3);

    page.draft().resetChoices();
    // No tell() follows, so the command itself has to notice that the scan is out of date. It then
    // stages nothing, even though the fixed recommendation still lists three ids.
    page.model->needsRefresh = true;
    w.stageSuggestedReviewCandidates();
    EXPECT_TRUE(page.draft().addedReviewCandidateIDs().value().empty());
}

// Each row blocks the commands for a different reason. A blocked command must leave no trace: no
// port call, no new goal, no change to the typed text and no flag waiting for a search to end.
TEST(MakeRoomWorkspace, GuardedCommandsMakeNoPortCall) {
    struct Case {
        const char* name;
        bool connected, scanning;
        CleanupActivity activity;
    };
    for (const Case& c : {Case{"disconnected", false, false, CleanupActivity::idle},
                          Case{"scanning", true, true, CleanupActivity::idle},
                          Case{"executing", true, false, CleanupActivity::executing}}) {
        SCOPED_TRACE(c.name);
        Page page;
        page.model->volume.isConnected = c.connected;
        page.model->scanning = c.scanning;
        page.model->activity = c.activity;
        page.model->scan.candidates = {plannable("a", GB)};
        page.draft().setTargetGigabyteInput("12");
        MakeRoomWorkspace& w = page.make();
        w.searchForRoom();
        w.applyTypedGoal();
        // The disconnected row skips these two commands, so it lays down no rule for them.
        if (c.connected) {
            w.setGoal(20);
            w.stepGoal(1);
        }
        w.perform(MakeRoomAction::reviewPlan);
        EXPECT_EQ(page.model->calls, std::vector<std::string>{});
        // 5 is the draft's goal when none has been applied. Had any command got through, it would
        // have become 12, 20 or a neighbouring step.
        EXPECT_EQ(page.draft().targetGigabytes().value(), 5);
        EXPECT_EQ(page.draft().targetGigabyteInput().value(), "12");
        EXPECT_FALSE(page.draft().shouldBuildDraftAfterAggressiveSearch().value());

        // These two act regardless.
        page.model->requested = 3 * GB;
        w.applyRequestedTarget();
        EXPECT_EQ(page.draft().targetGigabytes().value(), 3);
        page.draft().setTargetGigabyteInput("7");
        // Reverting restores the current goal as text. That is 3, just applied from the request,
        // not the 5 the draft started with.
        w.revertTypedGoal();
        EXPECT_EQ(page.draft().targetGigabyteInput().value(), "3");
    }
}

TEST(MakeRoomWorkspace, SearchingAppliesTheTypedGoalAndResetsTheFlagWhenTheCheckFails) {
    Page page;
    page.draft().setTargetGigabyteInput("12");
    MakeRoomWorkspace& w = page.make();
    // The typed 12 is applied before the volume check, so it survives the failure. No scan starts,
    // and the flag must end up false; otherwise some later, unrelated scan would stage suggestions
    // as if this search had succeeded.
    page.model->volumeReadable = false;
    w.searchForRoom();
    EXPECT_EQ(page.model->calls, std::vector<std::string>{"validate"});
    EXPECT_EQ(page.draft().targetGigabytes().value(), 12);
    EXPECT_FALSE(page.draft().shouldBuildDraftAfterAggressiveSearch().value());

    page.model->volumeReadable = true;
    // Stands for the count of an earlier staging. A search that really starts clears it, since the
    // old number says nothing about the new results.
    page.draft().setLastSuggestedReviewCount(4);
    w.searchForRoom();
    EXPECT_EQ(page.model->calls, (std::vector<std::string>{"validate", "validate", "beginScan(makeRoom)"}));
    EXPECT_TRUE(page.draft().shouldBuildDraftAfterAggressiveSearch().value());
    EXPECT_EQ(page.draft().lastSuggestedReviewCount().value(), std::nullopt);
    EXPECT_EQ(w.refresh().stage, MakeRoomStage::searching);
    EXPECT_TRUE(w.refresh().searchCard);
}

TEST(MakeRoomWorkspace, RequestedTargetsRoundUpWithinTheGoalRange) {
    // The largest value guards the rounding: adding GB - 1 before dividing would overflow here.
    // Zero, negatives and a single byte all become 1, one byte over 1 GB becomes 2, and anything
    // above the range stops at 250.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1},           {-5, 1},   {1, 1},
                                                           {1'000'000'001, 2}, {300 * GB, 250}, {max, 250}};
    for (const auto& [bytes, goal] : cases) {
        SCOPED_TRACE(bytes);
        Page page;
        page.draft().applyTarget(goal);  // the request is cleared even when the goal stays
        // The workspace must exist before tell(), as it is what reacts to the notice and applies
        // the request without any command.
        page.make();
        page.model->requested = bytes;
        page.model->tell(MakeRoomModelChange::requestedTarget);
        EXPECT_EQ(page.draft().targetGigabytes().value(), goal);
        EXPECT_EQ(page.model->requested, std::nullopt);
        EXPECT_EQ(page.model->calls, std::vector<std::string>{"clearRequest"});
    }
}

TEST(MakeRoomWorkspace, SteppingAndApplyingTypedGoals) {
    struct Case {
        const char* typed;
        std::int64_t delta;
        std::int64_t stepped;  // the goal after stepping from the typed text
        std::int64_t applied;  // the goal after applying it instead
    };
    // Stepping and applying read the text differently. Stepping from " 7 " falls back to the goal
    // of 5 and gives 6, while applying trims the spaces and gives 7. Unreadable text leaves the
    // goal at 5 when applied. The two extreme integers would overflow if stepped before being
    // clamped to 1..250.
    const Case cases[] = {
        {"12", 1, 13, 12},
        {" 7 ", 1, 6, 7},
        {"abc", 1, 6, 5},
        {"9223372036854775807", 1, 250, 250},
        {"-9223372036854775808", -1, 1, 1},
        {"250", 1, 250, 250},
        {"1", -1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each command gets a page of its own because either one rewrites the goal and the field.
        Page stepping;
        stepping.draft().setTargetGigabyteInput(c.typed);
        stepping.make().stepGoal(c.delta);
        EXPECT_EQ(stepping.draft().targetGigabytes().value(), c.stepped);
        EXPECT_EQ(stepping.draft().targetGigabyteInput().value(), std::to_string(c.stepped));

        Page applying;
        applying.draft().setTargetGigabyteInput(c.typed);
        MakeRoomWorkspace& w = applying.make();
        // Applying must also give up focus and clear the pending state, or the page would go on
        // treating a goal that is already set as unfinished typing.
        w.setTargetFieldFocused(true);
        w.applyTypedGoal();
        EXPECT_EQ(applying.draft().targetGigabytes().value(), c.applied);
        EXPECT_EQ(applying.draft().targetGigabyteInput().value(), std::to_string(c.applied));
        EXPECT_FALSE(w.targetFieldIsFocused());
        EXPECT_FALSE(w.hasPendingTargetUpdate());
    }
}

TEST(MakeRoomWorkspace, PendingTypedGoalShowsSetGoalAndHoldsTheReview) {
    Page page;
    page.model->scan.candidates = {plannable("a", 6 * GB)};
    MakeRoomWorkspace& w = page.make();
    EXPECT_TRUE(w.refresh().summaryBar->review.enabled);
    EXPECT_FALSE(w.refresh().goalCard->setGoal);

    // Setting the text strips anything but digits, so "1x2" is stored as "12". The goal itself is
    // still 5, and that gap between text and goal is what makes the update pending.
    w.setTypedGoal("1x2");
    const MakeRoomPresentation* p = &w.refresh();
    EXPECT_EQ(page.draft().targetGigabyteInput().value(), "12");
    ASSERT_TRUE(p->goalCard->setGoal);
    EXPECT_TRUE(p->goalCard->setGoal->enabled);
    EXPECT_EQ(p->goalCard->setGoal->help, "Plan for 12 GB. Press Return to do the same.");
    EXPECT_EQ(p->goalCard->progress->pendingLine,
              "Press Return or Set goal to plan for 12 GB. Until then, the plan still aims for 5 GB.");
    EXPECT_EQ(p->goalCard->progress->meter.opacity, 0.45);
    EXPECT_FALSE(p->goalCard->progress->nextStep);
    EXPECT_FALSE(p->goalCard->runway);
    // The 6 GB plan covers the old goal, yet review is held: it would show a plan for 5 GB while
    // the field says 12.
    EXPECT_FALSE(p->summaryBar->review.enabled);
    EXPECT_EQ(p->summaryBar->detail, "Set your new goal first so the plan matches it.");
    EXPECT_TRUE(p->header.searchAgain);

    // An empty field is pending too, but offers nothing to apply. The button therefore stays
    // visible and disabled, and the text explains the range and how to go back.
    w.setTypedGoal("");
    p = &w.refresh();
    EXPECT_FALSE(p->goalCard->setGoal->enabled);
    EXPECT_EQ(p->goalCard->progress->pendingLine,
              "Type an amount from 1 to 250 GB, then press Return. Esc keeps 5 GB.");
    w.perform(MakeRoomAction::revertTypedGoal);
    EXPECT_FALSE(w.refresh().goalCard->setGoal);
}

// A read-only disk blocks the last step, not the planning: the stage stays planReady and the
// totals are shown. perform() repeats the check, so the action does nothing even if it is sent
// while the button is disabled.
TEST(MakeRoomWorkspace, ReadOnlyVolumeShowsThePlanButHoldsTheReview) {
    Page page;
    page.model->volume.isWritable = false;
    page.model->scan.candidates = {plannable("a", 6 * GB)};
    MakeRoomWorkspace& w = page.make();
    const MakeRoomPresentation& p = w.refresh();
    EXPECT_EQ(p.stage, MakeRoomStage::planReady);
    EXPECT_EQ(p.summaryBar->title, "1 item · 6 GB planned");
    EXPECT_EQ(p.summaryBar->detail, "This disk is read-only, so nothing here can go to Trash.");
    EXPECT_FALSE(p.summaryBar->review.enabled);
    w.perform(MakeRoomAction::reviewPlan);
    EXPECT_EQ(page.model->calls, std::vector<std::string>{});

    page.model->volume.isWritable = true;
    page.model->tell(MakeRoomModelChange::other);
    EXPECT_EQ(w.refresh().summaryBar->review.help, "See every item before anything goes to Trash (Ctrl+Return)");
    w.perform(MakeRoomAction::reviewPlan);
    // The port gets the goal in bytes, 5 GB, not the 6 GB planned, along with the ids of the
    // planned items.
    EXPECT_EQ(page.model->calls, std::vector<std::string>{"prepareMakeRoomPlan 5000000000"});
    EXPECT_EQ(page.model->reviewedIDs, std::set<Uuid>{page.model->scan.candidates[0].id});
}

// The "made room" text needs the newest receipt to come from makeRoom, to be later than the scan,
// to have moved more than zero bytes and not to be restored. Each negative row breaks one of these
// conditions.
TEST(MakeRoomWorkspace, RefreshPanelTellsOfARecentMakeRoomCleanupOnly) {
    auto receipt = [](CleanupOrigin origin, Date completedAt, std::int64_t moved) {
        CleanupRecord r;
        r.id = Uuid::random();
        r.origin = origin;
        r.completedAt = completedAt;
        r.movedBytes = moved;
        return r;
    };
    Page page;
    page.model->needsRefresh = true;
    // The fake's scan ended an hour before now, as the "1 hour ago" title shows, so a receipt 60
    // seconds later reads as 59 minutes ago.
    const Date scanned = page.model->scan.completedAt;
    CleanupRecord restored = receipt(CleanupOrigin::makeRoom, scanned + 60, GB);
    restored.restoredAt = scanned + 120;
    struct Case {
        const char* name;
        std::vector<CleanupRecord> history;
        bool madeRoom;
    };
    // History is listed newest first. In the last row the manual cleanup at +90 hides the makeRoom
    // one at +60, which would have qualified by itself.
    const Case cases[] = {
        {"no receipts", {}, false},
        {"after the scan", {receipt(CleanupOrigin::makeRoom, scanned + 60, 2 * GB)}, true},
        {"older than the scan", {receipt(CleanupOrigin::makeRoom, scanned - 60, 2 * GB)}, false},
        {"restored", {restored}, false},
        {"nothing moved", {receipt(CleanupOrigin::makeRoom, scanned + 60, 0)}, false},
        {"newest is manual",
         {receipt(CleanupOrigin::manual, scanned + 90, GB), receipt(CleanupOrigin::makeRoom, scanned + 60, GB)},
         false},
    };
    // One workspace serves all rows, so each new history must be announced with tell() to replace
    // the panel built for the row before.
    MakeRoomWorkspace& w = page.make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.model->history = c.history;
        page.model->tell(MakeRoomModelChange::other);
        const MakeRoomStatusPanel& panel = *w.refresh().goalCard->panel;
        if (c.madeRoom) {
            EXPECT_EQ(panel.title, "You made room");
            EXPECT_EQ(panel.message,
                      "2 GB went to Trash 59 minutes ago. The space frees up when you empty Trash. Search again to "
                      "plan more.");
            EXPECT_FALSE(panel.prominent);
        } else {
            EXPECT_EQ(panel.title, "Your last search was 1 hour ago");
            EXPECT_EQ(panel.actionTitle, "Refresh search");
            EXPECT_TRUE(panel.prominent);
        }
    }
}

TEST(MakeRoomWorkspace, NothingFoundAndUnfinishedPanels) {
    Page page;
    MakeRoomWorkspace& w = page.make();
    EXPECT_EQ(w.refresh().goalCard->panel->title, "Nothing to plan from the last scan");
    page.model->aggressive = true;
    page.model->tell(MakeRoomModelChange::other);
    // Copied, not referenced, because the panel's action is still needed after later calls to the
    // workspace.
    const MakeRoomStatusPanel panel = *w.refresh().goalCard->panel;
    EXPECT_EQ(panel.title, "No room found with your current settings");
    EXPECT_EQ(panel.action, MakeRoomAction::openScanningSettings);
    w.perform(*panel.action);
    EXPECT_EQ(page.model->calls, std::vector<std::string>{"openScanningSettings"});

    // A failed scan outranks the empty result: the candidate list is still empty and the deeper
    // search still marked done, but the panel now reports the unfinished search.
    page.model->scan.status = ScanStatus::failed;
    page.model->tell(MakeRoomModelChange::snapshot);
    EXPECT_EQ(w.refresh().goalCard->panel->title, "The last search didn’t finish");
}

TEST(MakeRoomWorkspace, IncompleteSearchNoticeFollowsTheScanStatus) {
    Page page;
    page.model->scan.candidates = {plannable("a", 6 * GB)};
    page.model->scan.status = ScanStatus::partial;
    MakeRoomWorkspace& w = page.make();
    // A copy keeps the notice's action usable across the refreshes below. Performing it opens the
    // list of scan limitations, which stays open until closeScanLimitations.
    const MakeRoomIncompleteNotice notice = *w.refresh().incompleteNotice;
    EXPECT_EQ(notice.kind, MakeRoomIncompleteNotice::Kind::unscannedLocations);
    w.perform(*notice.review);
    EXPECT_TRUE(w.refresh().showsScanLimitations);
    w.perform(MakeRoomAction::closeScanLimitations);
    EXPECT_FALSE(w.refresh().showsScanLimitations);

    page.model->scan.status = ScanStatus::cancelled;
    // While a restore runs the page keeps showing its content but switches off the notice, the
    // rows and the goal controls.
    page.model->activity = CleanupActivity::restoring;
    page.model->tell(MakeRoomModelChange::other);
    const MakeRoomPresentation& p = w.refresh();
    EXPECT_EQ(p.incompleteNotice->title, "Search stopped early");
    EXPECT_FALSE(p.incompleteNotice->enabled);
    EXPECT_FALSE(p.rowsEnabled);
    EXPECT_FALSE(p.goalCard->controlsEnabled);
}

TEST(MakeRoomWorkspace, ConsumesEachNewSnapshotAndTheEndOfAScan) {
    Page page;
    ScanCandidate review = plannable("installer", GB, SafetyLevel::review, ScanCategory::installers);
    page.model->scan.candidates = {review};
    page.model->scan.completedAt = kNow;
    // Set by a search for room. The next snapshot consumed with it on stages the suggested review
    // items without a command; here that happens in appear().
    page.draft().setShouldBuildDraftAfterAggressiveSearch(true);
    MakeRoomWorkspace& w = page.make();
    w.appear();
    EXPECT_EQ(page.draft().addedReviewCandidateIDs().value(), std::set<Uuid>{review.id});
    EXPECT_EQ(page.draft().consumedSnapshotID(), page.model->scan.id);

    page.model->scanning = true;
    page.model->tell(MakeRoomModelChange::scanning);
    page.model->scan.id = Uuid::random();
    // The snapshot id changes while the scan still runs, so consuming it must wait. The later
    // notice that scanning ended triggers it, and without that second path this snapshot would
    // stay unconsumed.
    page.model->tell(MakeRoomModelChange::snapshot);  // still scanning: not yet
    EXPECT_NE(page.draft().consumedSnapshotID(), page.model->scan.id);
    page.model->scanning = false;
    page.model->tell(MakeRoomModelChange::scanning);
    EXPECT_EQ(page.draft().consumedSnapshotID(), page.model->scan.id);
}

// Coverage goes from met (6 of 5 GB) to unmet (9 of 10) to met again (9 of 9). That makes two
// announcements: the first refresh sets the starting point silently, and repeating refresh()
// without a change adds nothing.
TEST(MakeRoomWorkspace, AnnouncesEachChangeOfCoverageButNotTheFirstShow) {
    Page page;
    page.model->scan.candidates = {plannable("a", 6 * GB), plannable("b", 3 * GB)};
    MakeRoomWorkspace& w = page.make();
    w.refresh();
    EXPECT_TRUE(page.announcer->announcements.empty());
    w.setGoal(10);
    w.refresh();
    w.refresh();
    page.draft().applyTarget(9);
    page.model->tell(MakeRoomModelChange::other);
    w.refresh();
    const std::vector<std::pair<std::string, AnnouncementPriority>> expected{
        {"1 GB to go.", AnnouncementPriority::medium}, {"Goal covered. 9 GB planned.", AnnouncementPriority::medium}};
    EXPECT_EQ(page.announcer->announcements, expected);
}

// Reading the recommendation is the costly step, so its result is kept until something changes.
// Hovering goes through its own object and must neither cause a new read nor call the change
// handler.
TEST(MakeRoomWorkspace, ReadsTheRecommendationOncePerChangeAndNeverForHover) {
    Page page;
    for (int i = 0; i < 30; ++i) page.model->scan.candidates.push_back(plannable("item " + std::to_string(i), GB));
    MakeRoomWorkspace& w = page.make();
    int changes = 0;
    w.setChangeHandler([&] { ++changes; });
    w.refresh();
    EXPECT_EQ(page.model->recommendationReads, 1);

    const ScanCandidate& first = page.model->scan.candidates[0];
    for (int i = 0; i < 5; ++i) {
        w.hover().enterRow(first, true);
        w.hover().leaveRow(first.id);
        w.refresh();
    }
    EXPECT_EQ(page.model->recommendationReads, 1);
    EXPECT_EQ(changes, 0);

    // Two changes arrive before the next refresh(), yet they lead to one handler call and one new
    // read: the second finds the page already marked as changed.
    w.perform(MakeRoomAction::showMore);
    page.model->tell(MakeRoomModelChange::other);
    w.refresh();
    w.refresh();
    EXPECT_EQ(page.model->recommendationReads, 2);
    EXPECT_EQ(changes, 1);
}

// Goals of 5, 10 and 9 against items of 6 and 3 GB take the plan through covered, uncovered and
// covered again. The glint belongs to the moment the goal becomes covered, so neither the first
// show nor a shrinking plan starts it.
TEST(MakeRoomWorkspace, AnimatesCommandsUnlessMotionIsReduced) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        Page page;
        page.accessibility->set({.reduceMotion = reduce});
        page.model->scan.candidates = {plannable("a", 6 * GB), plannable("b", 3 * GB)};
        MakeRoomWorkspace& w = page.make();
        EXPECT_FALSE(w.refresh().change);
        EXPECT_FALSE(w.refresh().startsGlint);  // covered at first show
        w.setGoal(10);
        const MakeRoomPresentation& uncovered = w.refresh();
        EXPECT_EQ(uncovered.change.has_value(), !reduce);
        EXPECT_EQ(uncovered.meterChange.has_value(), !reduce);  // the plan took in b
        w.setGoal(9);
        const MakeRoomPresentation& covered = w.refresh();
        EXPECT_EQ(covered.startsGlint, !reduce);
        w.toggle(page.model->scan.candidates[1].id);
        EXPECT_EQ(page.model->calls, std::vector<std::string>{"toggle b"});
        // toggle() hands the choice to the port, whose call is checked above; the omission is then
        // made here directly. Without b the plan falls from 9 to 6 GB, which moves the meter.
        page.draft().omitCandidate(page.model->scan.candidates[1]);
        const MakeRoomPresentation& fewer = w.refresh();
        EXPECT_EQ(fewer.meterChange.has_value(), !reduce);
        EXPECT_FALSE(fewer.startsGlint);
    }
}

TEST(MakeRoomWorkspace, GoalCardTextsAndTheRunwayLabel) {
    Page page;
    page.model->scan.candidates = {plannable("a", 6 * GB)};
    // The two free-space figures differ on purpose: the card must take the scan's 12 GB, not the
    // volume's current value.
    page.model->volume.available = 0;
    page.model->scan.storage.available = 12 * GB;
    page.model->runway.paceBytesPerDay = GB;
    page.model->runway.state = DiskRunway::FillingUp{20, kNow + 20 * 86'400.0};
    MakeRoomWorkspace& w = page.make();
    const MakeRoomGoalCard& card = *w.refresh().goalCard;
    EXPECT_EQ(card.freeLine, "On top of the 12 GB already free");
    ASSERT_TRUE(card.runway);
    // The same fact from longest to shortest wording. The days come from the goal divided by the
    // pace: 5 GB at 1 GB a day is 5. In the help text, 20 days rounds to 3 weeks and 20 + 5 = 25
    // days to 4.
    EXPECT_EQ(card.runway->forms,
              (std::vector<std::string>{"5 more days of room", "+5 days of room", "+5 days"}));
    EXPECT_EQ(card.runway->accessibilityLabel, "This goal adds 5 more days of room at your usual pace");
    EXPECT_EQ(card.runway->help,
              "This disk fills about 1 GB a day when left alone. Freeing 5 GB stretches its about 3 weeks of room "
              "to about 4 weeks.");

    // One byte a day under 0.1 GB: at so slow a pace the label is dropped, although the disk still
    // counts as filling up.
    page.model->runway.paceBytesPerDay = 99'999'999;
    page.model->tell(MakeRoomModelChange::other);
    EXPECT_FALSE(w.refresh().goalCard->runway);
}

}  // namespace
}  // namespace dravik::test
