// The workspace over the real central model, through MakeRoomModelAdapter.
#include <gtest/gtest.h>

#include "FakeAccessibilitySettings.h"
#include "FixtureModel.h"
#include "RecordingMakeRoomPort.h"
#include "screens/makeroom/MakeRoomWorkspace.h"
#include "screens/makeroom/MakeRoomModelAdapter.h"

namespace dravik::test {
namespace {

constexpr std::int64_t GB = 1'000'000'000;

// Members are destroyed in reverse order, so the workspace goes before the fixture whose model,
// clock and announcer it was given. `m` is bound to what `f.make()` returns, so `f` has to stay
// declared first.
struct RealPage {
    FixtureModel f;
    TessikModel& m;
    std::unique_ptr<MakeRoomWorkspace> workspace;

    RealPage() : m(f.make()) {
        f.settle();
        // An aliasing pointer with an empty owner: it points at the home's clock but never deletes
        // it, so it is valid only as long as `f` lives.
        std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &f.home.clock());
        workspace = std::make_unique<MakeRoomWorkspace>(std::make_shared<MakeRoomModelAdapter>(f.modelPointer(), clock),
                                                        f.announcer, std::make_shared<FakeAccessibilitySettings>());
    }
    // Publishes a finished scan under a fresh id for the selected volume, which must exist because
    // `value()` is dereferenced unchecked. Each candidate's path is replaced by one built from its
    // display name, so names within one call should differ.
    void publish(std::vector<ScanCandidate> candidates) {
        ScanSnapshot s = VolumeSession::emptyScan(m.volume().selectedVolume().value());
        s.id = Uuid::random();
        s.status = ScanStatus::ready;
        s.completedAt = f.home.clock().now();
        for (ScanCandidate& c : candidates) c.path = f.home.file("Library/Caches/" + c.displayName, 4096, 90);
        s.candidates = std::move(candidates);
        m.scan().publishResults(s);
    }
};

ScanCandidate aged(ScanCandidate c, Date now) {
    // Dates are offset in seconds: 90 × 86,400 puts the change 7,776,000 seconds, or 90 days,
    // before `now`.
    c.modifiedAt = now - 90 * 86'400.0;
    return c;
}

TEST(MakeRoomWorkspace, OverTheRealModelTogglingRemovedItemsPutsThemBack) {
    RealPage page;
    const Date now = page.f.home.clock().now();
    page.publish({aged(plannable("cache", 6 * GB), now),
                  aged(plannable("installer", 2 * GB, SafetyLevel::review, ScanCategory::installers), now)});
    MakeRoomWorkspace& w = *page.workspace;
    ASSERT_EQ(w.refresh().stage, MakeRoomStage::planReady);
    // Copied by value, so the ids stay usable after the toggles below have changed the plan.
    const ScanCandidate cache = page.m.scan().snapshot().value().candidates[0];
    const ScanCandidate installer = page.m.scan().snapshot().value().candidates[1];
    EXPECT_EQ(names(w.currentPlan()->planned), std::vector<std::string>{"cache"});

    w.toggle(installer.id);  // Review first: staged
    EXPECT_EQ(names(w.currentPlan()->planned), (std::vector<std::string>{"cache", "installer"}));
    w.toggle(cache.id);  // out of the plan
    w.toggle(installer.id);
    EXPECT_EQ(names(w.currentPlan()->removed), (std::vector<std::string>{"cache", "installer"}));
    EXPECT_TRUE(w.currentPlan()->planned.empty());

    w.toggle(cache.id);  // back through includeSafeCandidate
    w.toggle(installer.id);  // back through addReviewCandidate
    // Both items sat in `removed` a moment ago, but each returns by its own route: the Safe one is
    // recorded only in the first set, the Review first one only in the second.
    EXPECT_EQ(page.m.review().makeRoomDraft().includedSafeCandidateIDs().value(), std::set<Uuid>{cache.id});
    EXPECT_EQ(page.m.review().makeRoomDraft().addedReviewCandidateIDs().value(), std::set<Uuid>{installer.id});
    EXPECT_EQ(names(w.currentPlan()->planned), (std::vector<std::string>{"cache", "installer"}));
    EXPECT_TRUE(w.currentPlan()->removed.empty());
}

TEST(MakeRoomWorkspace, OverTheRealModelTakesRequestsAndOpensTheReview) {
    RealPage page;
    const Date now = page.f.home.clock().now();
    page.publish({aged(plannable("cache", 6 * GB), now)});
    MakeRoomWorkspace& w = *page.workspace;
    // One byte over 3 GB gives a goal of 4, because rounding down would plan for less than was
    // asked. The request is emptied once taken, so it cannot be applied a second time.
    page.m.scan().setRequestedMakeRoomTargetBytes(3 * GB + 1);
    EXPECT_EQ(page.m.review().makeRoomDraft().targetGigabytes().value(), 4);
    EXPECT_EQ(page.m.scan().requestedMakeRoomTargetBytes().value(), std::nullopt);

    ASSERT_TRUE(w.refresh().summaryBar);
    EXPECT_TRUE(w.refresh().summaryBar->review.enabled);
    w.perform(MakeRoomAction::reviewPlan);
    page.f.settle();
    ASSERT_TRUE(page.m.review().activePlan().value()) << page.m.navigation().errorMessage().value().value_or("");
    EXPECT_EQ(page.m.review().activePlan().value()->origin, CleanupOrigin::makeRoom);

    // A running cleanup locks the review button and the rows together, so the plan cannot change
    // under it.
    page.m.activity().setCleanupActivity(CleanupActivity::executing);
    EXPECT_FALSE(w.refresh().summaryBar->review.enabled);
    EXPECT_FALSE(w.refresh().rowsEnabled);
}

}  // namespace
}  // namespace dravik::test
