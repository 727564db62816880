// The free-space floor on the real model with Maintain Mode's engine: the
// check against a volume list the test sets, the repeating check on the
// manual clock, and the floor review through the real scanner, Make Room's
// planner and the review sheet's plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "FaultFs.h"
#include "FixtureModel.h"
#include "ProcessProbe.h"
#include "core/SharedFormatters.h"
#include "maintain/MaintainNotificationClicks.h"
#include "maintain/MaintainNotificationService.h"
#include "model/MaintainEngine.h"
#include "model/ModelClickTarget.h"

namespace dravik::test {
namespace {

// Drives the free-space floor through the real model and engine. A check compares the startup
// volume's free bytes with the floor, records an alert in the preferences, publishes a notice and
// posts a notification; a review turns the shortfall into a cleanup plan or says why it cannot.
// The Floor helper sets the free bytes, and the manual clock and executor decide when time passes
// and queued work runs. Tests turn the floor on first, then check, then review, since a review
// builds on the alert a check left behind.
constexpr std::int64_t kGB = 1'000'000'000;

// Sets up the model, the engine and a counter of published notices. The cache folders are created
// before the model, and the engine is installed once start-up work has settled, so a test begins
// with no check behind it.
struct Floor {
    // `caches` Safe cache folders of 8 MiB each in the home.
    explicit Floor(int caches = 0) {
        for (int i = 0; i < caches; ++i)
            f.home.folder("Library/Caches/com.app" + std::to_string(i), 8 * FixtureHome::kMiB, 30);
        f.make();
        f.settle();
        engine = MaintainEngine::install(f.modelPointer());
        published = m().maintain().floorNotice().observe([this](const auto&) { ++publications; });
    }

    TessikModel& m() { return f.model(); }
    // The alert is part of the saved preferences, whereas the notice below is a value the model
    // publishes. Tests look at both, because they can part: a reviewed alert stays recorded while
    // its notice goes.
    std::optional<MaintainFloorAlert> alert() { return m().settings().preferences().maintainMode.floorAlert; }
    std::optional<FreeSpaceFloorNotice> notice() { return m().maintain().floorNotice().value(); }
    // Maintain Mode on with `floor`, without judging the volume yet.
    void on(std::optional<MaintainFreeSpaceFloor> floor = MaintainFreeSpaceFloor::fiftyGB) {
        m().settings().editPreferences([&](AppPreferences& p) {
            p.maintainMode.enabled = true;
            p.maintainMode.freeSpaceFloor = floor;
        });
    }
    // The volume provider's startup volume with `free` bytes available.
    void setFree(std::int64_t free) { f.volumes[0].available = free; }
    // A volume refresh that read `free` bytes on the startup volume.
    void check(std::int64_t free) {
        // Changes the provider's list as well as the one handed over, so a later step that reads
        // the volumes again, such as a review or a changed floor, finds the same figure.
        setFree(free);
        engine->checkFreeSpaceFloor(f.volumes);
        f.settle();
    }
    int floorPosts() { return static_cast<int>(std::count(f.notifications->posts.begin(), f.notifications->posts.end(), "floor")); }

    FixtureModel f;
    std::shared_ptr<MaintainEngine> engine;
    int publications = 0;
    // Declared last and so destroyed first, before the counter and the model its callback depends
    // on.
    Observation published;
};

// Uses the app's own formatter, so the expected messages follow its rounding and units.
std::string text(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// --- The check ------------------------------------------------------------------

TEST(FreeSpaceFloor, AlertsJustUnderTheFloorNeverAtIt) {
    Floor h;
    h.on();
    h.check(50 * kGB);
    EXPECT_FALSE(h.alert());
    EXPECT_FALSE(h.notice());
    EXPECT_EQ(h.floorPosts(), 0);

    // One byte under the floor is enough; exactly 50 GB above was not.
    h.check(49'999'999'999);
    ASSERT_TRUE(h.alert());
    EXPECT_EQ(h.alert()->freeBytes, 49'999'999'999);
    EXPECT_EQ(h.alert()->at, h.f.home.clock().now());
    EXPECT_FALSE(h.alert()->reviewedAt);
    EXPECT_EQ(h.notice(), (FreeSpaceFloorNotice{50 * kGB, 49'999'999'999}));
    EXPECT_EQ(h.floorPosts(), 1);
}

// The drop is measured from the free bytes in the recorded alert, not from the latest check. With
// an alert at 45 GB, 36 GB is 9 GB lower and keeps it, while 35 GB is 10 GB lower and replaces it,
// although it is only 1 GB below the check before.
TEST(FreeSpaceFloor, FollowsFreeSpaceDownAlertsAgainTenGigabytesLowerAndClearsBackAtTheFloor) {
    Floor h;
    h.on();
    h.check(45 * kGB);
    const MaintainFloorAlert first = *h.alert();
    EXPECT_EQ(h.floorPosts(), 1);

    // Time moves on so that an alert recorded anew would carry another time and fail the
    // comparison with the first.
    h.f.home.clock().advance(300);
    h.check(36 * kGB);
    EXPECT_EQ(h.alert(), first);  // 9 GB lower: the same alert
    // The notice follows the current free space even while the alert stays as it was.
    EXPECT_EQ(h.notice(), (FreeSpaceFloorNotice{50 * kGB, 36 * kGB}));
    EXPECT_EQ(h.floorPosts(), 1);

    // An equal notice is not published again.
    const int before = h.publications;
    h.check(36 * kGB);
    EXPECT_EQ(h.publications, before);

    h.f.home.clock().advance(300);
    h.check(35 * kGB);
    ASSERT_TRUE(h.alert());
    EXPECT_EQ(h.alert()->freeBytes, 35 * kGB);
    EXPECT_EQ(h.alert()->at, h.f.home.clock().now());
    EXPECT_EQ(h.floorPosts(), 2);

    h.check(60 * kGB);
    EXPECT_FALSE(h.alert());
    EXPECT_FALSE(h.notice());
    EXPECT_EQ(h.floorPosts(), 2);
}

TEST(FreeSpaceFloor, WithoutPermissionTheAlertAndNoticeStayButNothingIsPosted) {
    Floor h;
    h.f.notifications->authorization = MaintainNotificationAuthorization::denied;
    h.on();
    h.check(40 * kGB);
    EXPECT_TRUE(h.alert());
    EXPECT_TRUE(h.notice());
    EXPECT_EQ(h.floorPosts(), 0);
    // Allowed later: the recorded alert is not posted after all.
    h.f.notifications->authorization = MaintainNotificationAuthorization::authorized;
    // Only 1 GB below the recorded alert, so this is still the same alert, and a permission given
    // later does not post it.
    h.check(39 * kGB);
    EXPECT_EQ(h.floorPosts(), 0);
}

TEST(FreeSpaceFloor, AFloorNoLongerInForceIsClearedByTheNextCheck) {
    {
        SCOPED_TRACE("Maintain Mode turned off");
        Floor h;
        h.on();
        h.check(40 * kGB);
        h.m().settings().editPreferences([](AppPreferences& p) { p.maintainMode.enabled = false; });
        // Free space is still under the old floor, so only the switched-off mode can explain the
        // clearing.
        h.check(40 * kGB);
        EXPECT_FALSE(h.alert());
        EXPECT_FALSE(h.notice());
    }
    {
        SCOPED_TRACE("the floor set to Off, and then to another");
        Floor h;
        h.on();
        h.check(40 * kGB);
        // The hook judges the volume by itself: after settling, the alert is gone with no check
        // called from here.
        h.m().maintain().hooks().setFreeSpaceFloor(std::nullopt);
        h.f.settle();
        EXPECT_FALSE(h.m().settings().preferences().maintainMode.freeSpaceFloor);
        EXPECT_FALSE(h.alert());
        EXPECT_FALSE(h.notice());

        h.m().maintain().hooks().setFreeSpaceFloor(MaintainFreeSpaceFloor::twentyGB);
        h.f.settle();
        EXPECT_FALSE(h.alert());  // 40 GB free is above 20 GB
        h.m().maintain().hooks().setFreeSpaceFloor(MaintainFreeSpaceFloor::hundredGB);
        h.f.settle();
        ASSERT_TRUE(h.alert());
        EXPECT_EQ(h.notice(), (FreeSpaceFloorNotice{100 * kGB, 40 * kGB}));
        // One post for 40 GB under the 50 GB floor and one for the same 40 GB under 100 GB. The
        // alert was cleared in between, so the ten-gigabyte step does not hold back the second.
        EXPECT_EQ(h.floorPosts(), 2);
    }
}

TEST(FreeSpaceFloor, NoReadableStartupVolumeChangesNothing) {
    Floor h;
    h.on();
    // An alert has to exist first, so that the cases can show both a wrong clearing and a wrong
    // second alert. Taken at face value, the unmeasured volume's 0 bytes would be 40 GB lower and
    // would alert again.
    h.check(40 * kGB);
    const auto alert = h.alert();
    const auto notice = h.notice();
    struct Case {
        const char* name;
        std::function<void(StorageVolume&)> change;
    };
    const std::vector<Case> cases{
        {"disconnected", [](StorageVolume& v) { v.isConnected = false; }},
        {"not the startup volume", [](StorageVolume& v) { v.isStartup = false; }},
        // The catalogue lists a volume it could not measure with nothing in it.
        {"unmeasured", [](StorageVolume& v) { v.total = 0; v.available = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so one case's change does not carry over into the next.
        std::vector<StorageVolume> volumes = h.f.volumes;
        c.change(volumes[0]);
        h.engine->checkFreeSpaceFloor(volumes);
        h.f.settle();
        EXPECT_EQ(h.alert(), alert);
        EXPECT_EQ(h.notice(), notice);
        EXPECT_EQ(h.floorPosts(), 1);
    }
}

TEST(FreeSpaceFloor, ACheckIsArithmeticOnTheVolumeList) {
    Floor h;
    h.on();
    h.check(45 * kGB);  // the first alert's store writes happen outside the watch
    FaultFs faults;
    // 15 GB under the first alert is far enough for a new one, and 60 GB clears it. Neither
    // outcome may leave an entry in the watched log.
    h.check(30 * kGB);
    h.check(60 * kGB);
    EXPECT_EQ(faults.log(), std::vector<std::string>{});
}

TEST(FreeSpaceFloor, TheRepeatingCheckRunsAtOnceThenEveryFiveMinutesOfContinuousTime) {
    Floor h;
    h.on();
    h.setFree(40 * kGB);
    ManualClock& clock = h.f.home.clock();
    // Others may already be asleep on this clock, so the loop is recognised as one sleeper more
    // than this count.
    const int sleeping = clock.sleepers();
    h.engine->startFloorMonitoring();
    // The check reaches the main executor from elsewhere, so the test waits for it to be queued
    // before running it.
    ASSERT_TRUE(eventually([&] { return h.f.executor->pendingCount() > 0; }));
    h.f.executor->runPending();
    EXPECT_EQ(h.notice(), (FreeSpaceFloorNotice{50 * kGB, 40 * kGB}));

    // The loop must be asleep before time moves, or the seconds advanced would not count towards
    // its wait.
    clock.waitForSleepers(sleeping + 1);
    h.setFree(38 * kGB);
    // One second short of five minutes. Together with the single second further down it makes the
    // full 300.
    clock.advance(299);
    h.f.executor->runPending();
    EXPECT_EQ(h.notice()->freeBytes, 40 * kGB);
    // A wall-clock change does not bring the check forward.
    clock.setNow(clock.now() + 3'600);
    h.f.executor->runPending();
    EXPECT_EQ(h.notice()->freeBytes, 40 * kGB);
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return h.f.executor->pendingCount() > 0; }));
    h.f.executor->runPending();
    EXPECT_EQ(h.notice()->freeBytes, 38 * kGB);

    // Started again (a second start-up load): one loop, not two.
    h.engine->startFloorMonitoring();
    ASSERT_TRUE(eventually([&] { return h.f.executor->pendingCount() > 0; }));
    h.f.executor->runPending();
    // Polled, because the earlier loop may need a moment to end after the new one has started.
    EXPECT_TRUE(eventually([&] { return clock.sleepers() == sleeping + 1; }));
    EXPECT_EQ(h.m().maintain().floorNotice().value()->freeBytes, 38 * kGB);
}

// A restart under the floor shows the alert at once: the first check runs
// when the stored state is loaded, not five minutes later.
TEST(FreeSpaceFloor, ARestartUnderTheFloorAlertsAtOnce) {
    // Built without the Floor helper, which settles before it installs the engine. Here the engine
    // has to be in place before the stored state is loaded.
    FixtureModel f;
    AppPreferences stored;
    stored.maintainMode.enabled = true;
    stored.maintainMode.freeSpaceFloor = MaintainFreeSpaceFloor::hundredGB;
    // Stored before the model is made, as a previous run would have left it.
    f.storePreferences(stored);
    f.volumes[0].available = 50 * kGB;
    f.dependencies.loadInitialState = true;
    f.make();
    MaintainEngine::install(f.modelPointer());
    f.settle();
    EXPECT_EQ(f.model().maintain().floorNotice().value(), (FreeSpaceFloorNotice{100 * kGB, 50 * kGB}));
    ASSERT_TRUE(f.model().settings().preferences().maintainMode.floorAlert);
}

// --- The review ------------------------------------------------------------------

TEST(FreeSpaceFloorReview, OpensAPlanOfSafeItemsForTheShortfallRaisedToAWholeGigabyte) {
    // The goal is the floor less the free bytes, rounded up to a whole gigabyte: 50 - 47.3 = 2.7
    // becomes 3, and 50 - 47 is 3 already. A negative reading counts as nothing free, so the goal
    // is 50 GB and not 51, though the review still reports -5.
    for (const auto& [free, goal] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {47'300'000'000, 3 * kGB}, {47 * kGB, 3 * kGB}, {-5, 50 * kGB}}) {
        SCOPED_TRACE(free);
        Floor h(3);
        h.on();
        // Fresh results are published first, so the review can plan at once and does not start a
        // scan.
        h.f.publishScan();
        h.check(free);
        ASSERT_TRUE(h.notice());

        h.m().maintain().hooks().reviewFloorCleanup();
        h.f.settle();
        EXPECT_EQ(h.m().navigation().section().value(), AppSection::clean);
        ASSERT_TRUE(h.m().review().activePlan().value());
        const CleanupPlan& plan = *h.m().review().activePlan().value();
        EXPECT_EQ(plan.items.size(), 3u);  // 24 MiB of caches do not reach the goal: all of them
        ASSERT_TRUE(h.m().maintain().floorReview().value());
        EXPECT_EQ(h.m().maintain().floorReview().value(), (FreeSpaceFloorReview{plan.id, 50 * kGB, free, goal}));
        ASSERT_TRUE(h.alert());
        // Opening the plan marks the alert as reviewed, which is what takes the notice away.
        EXPECT_EQ(h.alert()->reviewedAt, h.f.home.clock().now());
        EXPECT_FALSE(h.notice());
        EXPECT_FALSE(h.m().navigation().notice().value());

        // Reviewed: a check at the same level brings neither notice nor notification back.
        h.check(free);
        EXPECT_FALSE(h.notice());
        EXPECT_EQ(h.floorPosts(), 1);
    }
}

TEST(FreeSpaceFloorReview, SaysWhyWhenItOpensNothing) {
    {
        SCOPED_TRACE("above the floor");
        Floor h(1);
        h.on();
        h.f.publishScan();
        h.check(40 * kGB);
        // Only the provider changes, with no check in between, so the message below proves that
        // the review reads the volumes again.
        h.setFree(60 * kGB);
        h.m().maintain().hooks().reviewFloorCleanup();
        h.f.settle();
        EXPECT_EQ(h.m().navigation().notice().value(), text(60 * kGB) + " free, above your " + text(50 * kGB) + " floor.");
        EXPECT_FALSE(h.m().review().activePlan().value());
        // The check that follows finds the volume back above the floor.
        EXPECT_FALSE(h.alert());
        EXPECT_FALSE(h.notice());
    }
    {
        SCOPED_TRACE("nothing Safe to suggest, a Review-first item to choose");
        Floor h(0);
        h.on();
        ScanSnapshot scan = h.f.publishScan();
        ScanCandidate review;
        review.id = Uuid::random();
        review.category = ScanCategory::leftovers;
        review.safety = SafetyLevel::review;
        review.path = h.f.home.folder("Library/Containers/com.gone", 4 * FixtureHome::kMiB, 40);
        review.size = 4 * FixtureHome::kMiB;
        scan.candidates.push_back(review);
        // Published again with the extra candidate. It needs review and is not Safe, so it can be
        // chosen by hand but is never suggested.
        h.m().scan().publishResults(scan);
        h.check(40 * kGB);
        // Starts from another page, so that ending on the cleaning page shows the review went
        // there.
        h.m().navigation().setSection(AppSection::overview);
        h.m().maintain().hooks().reviewFloorCleanup();
        h.f.settle();
        EXPECT_EQ(h.m().navigation().notice().value(),
                  "Nothing Safe to suggest for getting back above " + text(50 * kGB) + ". Choose what to remove below.");
        EXPECT_EQ(h.m().navigation().section().value(), AppSection::clean);
        EXPECT_FALSE(h.m().review().activePlan().value());
        // An alert counts as reviewed even when no plan opened, because the person was taken to
        // where they can act.
        EXPECT_TRUE(h.alert()->reviewedAt);
        EXPECT_FALSE(h.notice());
    }
    {
        // No empty review that tells the person to choose from nothing.
        SCOPED_TRACE("nothing at all to choose");
        Floor h(0);
        h.on();
        h.f.publishScan();
        h.check(47'300'000'000);
        h.m().navigation().setSection(AppSection::overview);
        h.m().maintain().hooks().reviewFloorCleanup();
        h.f.settle();
        EXPECT_EQ(h.m().navigation().notice().value(), "Nothing the scan found can free space to get back above " + text(50 * kGB) +
                                              ". Make Room can look further.");
        EXPECT_EQ(h.m().navigation().section().value(), AppSection::makeRoom);
        // The shortfall goes along to Make Room: 50 - 47.3 = 2.7, raised to 3 GB.
        EXPECT_EQ(h.m().scan().requestedMakeRoomTargetBytes().value(), 3 * kGB);
        EXPECT_FALSE(h.m().review().activePlan().value());
        EXPECT_TRUE(h.alert()->reviewedAt);
    }
}

// Both refusals come before anything is changed: the open plan and the selected disk stay as they
// are, and the alert remains unreviewed, so the notice is still there to try again.
TEST(FreeSpaceFloorReview, RefusesWhileAReviewIsOpenOrAnotherDiskIsSelected) {
    Floor h(1);
    h.on();
    h.f.publishScan();
    h.check(40 * kGB);

    h.m().review().setActivePlan(h.m().volume().planner()->makePlan(*h.m().scan().snapshot(), {h.m().scan().snapshot()->candidates[0].id},
                                                  CleanupOrigin::manual));
    h.m().maintain().hooks().reviewFloorCleanup();
    h.f.settle();
    EXPECT_EQ(h.m().navigation().notice().value(), "Finish the open review first, then review the free-space cleanup.");
    // Closed again, or the second attempt would be refused for the open review and not for the
    // disk.
    h.m().review().setActivePlan(std::nullopt);

    h.m().volume().selectVolume(FixtureModel::kDataID);
    h.m().maintain().hooks().reviewFloorCleanup();
    h.f.settle();
    EXPECT_EQ(h.m().navigation().notice().value(), "Switch to your startup disk to review the free-space cleanup.");
    EXPECT_EQ(h.m().volume().selectedVolume()->id, FixtureModel::kDataID);
    EXPECT_FALSE(h.m().maintain().floorReview().value());
    EXPECT_FALSE(h.alert()->reviewedAt);
    EXPECT_TRUE(h.notice());
}

TEST(FreeSpaceFloorReview, StaleResultsScanFirstAndTheReviewOpensOnlyWithinHalfAnHour) {
    // One second on either side of the 1,800 seconds that a waiting review stays valid.
    for (const double waited : {1'799.0, 1'801.0}) {
        SCOPED_TRACE(waited);
        Floor h(2);
        h.on();
        h.check(40 * kGB);
        h.m().navigation().setSection(AppSection::overview);
        // Never scanned: the review asks for a scan and waits for it.
        h.m().maintain().hooks().reviewFloorCleanup();
        // The time of the request is kept until the scan ends, and the age of the review is judged
        // from it.
        EXPECT_EQ(h.m().maintain().floorReviewAfterScan(), h.f.home.clock().now());
        EXPECT_TRUE(h.m().activity().isScanning().value());
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::manual());
        EXPECT_FALSE(h.m().review().activePlan().value());

        // The clock moves before the executor runs the scan's work, so the scan seems to have
        // taken this long.
        h.f.home.clock().advance(waited);
        h.f.settle();
        EXPECT_FALSE(h.m().activity().isScanning().value());
        // The pending request is dropped in both cases, so a later scan cannot open an old review.
        EXPECT_FALSE(h.m().maintain().floorReviewAfterScan());
        EXPECT_EQ(h.m().navigation().section().value(), AppSection::clean);  // the scan stayed on the page the review showed
        if (waited < 1'800) {
            ASSERT_TRUE(h.m().maintain().floorReview().value());
            EXPECT_EQ(h.m().maintain().floorReview().value()->planID, h.m().review().activePlan().value()->id);
        } else {
            EXPECT_FALSE(h.m().maintain().floorReview().value());
            EXPECT_FALSE(h.m().review().activePlan().value());
            // A review that came too late leaves the alert open, so the person can still ask for
            // it.
            EXPECT_FALSE(h.alert()->reviewedAt);
        }
    }
}

TEST(FreeSpaceFloorReview, AFloorNotificationClickReachesTheReview) {
    Floor h(1);
    h.on();
    h.f.publishScan();
    h.check(40 * kGB);
    const auto target = std::make_shared<ModelClickTarget>(h.f.modelPointer());
    MaintainNotificationClicks clicks;
    clicks.setTarget(target);
    // Only the floor's identifier is passed on, so the click has to be told apart by it and led to
    // the review through the target.
    clicks.clicked(MaintainNotificationService::kFloorIdentifier);
    h.f.settle();
    EXPECT_TRUE(h.m().maintain().floorReview().value());
}

}  // namespace
}  // namespace dravik::test
