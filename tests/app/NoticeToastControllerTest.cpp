/*
 * Checks how long a notice stays, when it is announced and who clears it. The controller watches
 * an observable text, starts a four-second wait on the clock and, when that ends, clears the text
 * through a callback run on the main executor. Clock and executor are manual, so each test must
 * advance time and then run the pending jobs. The observable is shared with the controller, and
 * the tests read the outcome from it.
 */
#include <gtest/gtest.h>

#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingAnnouncer.h"
#include "app/NoticeToastController.h"

namespace dravik {
namespace {

using Announcements = std::vector<std::pair<std::string, AnnouncementPriority>>;

class NoticeToastControllerTest : public ::testing::Test {
protected:
    // Called by each test rather than in a set-up step, so that a notice can be set before the
    // controller exists. The clear callback writes to the observable being watched, so the
    // controller also sees its own clearing as a change.
    std::unique_ptr<NoticeToastController> start() {
        return std::make_unique<NoticeToastController>(NoticeToastController::Dependencies{
            .notice = &notice,
            .clear = [this] { notice.set(std::nullopt); },
            .mainExecutor = executor,
            .clock = clock,
            .announcer = announcer,
        });
    }

    // Moves the continuous clock once the alarm's wait sleeps; when a wait
    // ends (`due`), runs the job it hands the main thread.
    void advance(double seconds, bool due = false) {
        // Time moved before the wait sleeps would not count towards it, and the notice would then
        // outlast the expected four seconds.
        clock->waitForSleepers(1);
        clock->advance(seconds);
        if (due) {
            // The job may be posted from another thread, so runPending() alone could run too early
            // and find nothing.
            ASSERT_TRUE(executor->waitForJob());
        }
        executor->runPending();
    }

    // The fixture's members outlive the controller, a local of the test body, so its pointer to
    // the notice stays valid through its destructor.
    Observable<std::optional<std::string>> notice;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::RecordingAnnouncer> announcer = std::make_shared<test::RecordingAnnouncer>();
};

TEST_F(NoticeToastControllerTest, ASecondNoticeGetsItsOwnFourSecondsAndTheFirstWaitClearsNothing) {
    auto controller = start();
    notice.set("Added a.log to cleanup.");
    advance(3);
    // Set at 3 s, so its own wait ends at 7 s. The steps below look at 4.5 s, when the first wait
    // is over, then at 6.9 s and 7.0 s.
    notice.set("Added b.log to cleanup.");
    advance(1.5);  // the first notice's 4 seconds are over
    EXPECT_EQ(notice.value(), "Added b.log to cleanup.");
    advance(2.4);
    EXPECT_EQ(notice.value(), "Added b.log to cleanup.");
    advance(0.1, true);
    EXPECT_EQ(notice.value(), std::nullopt);
    EXPECT_EQ(controller->shown(), std::nullopt);
    EXPECT_EQ(announcer->announcements, (Announcements{{"Added a.log to cleanup.", AnnouncementPriority::medium},
                                                       {"Added b.log to cleanup.", AnnouncementPriority::medium}}));
}

TEST_F(NoticeToastControllerTest, TheSameTextAgainNeitherRestartsTheWaitNorAnnouncesAgain) {
    auto controller = start();
    notice.set("Cleanup will stop before the next item.");
    advance(3);
    notice.set("Cleanup will stop before the next item.");
    // 3 s + 1 s reaches four seconds from the first set; had the repeat restarted the wait, the
    // notice would stay until 7 s.
    advance(1, true);
    EXPECT_EQ(notice.value(), std::nullopt) << "4 seconds from when it was first shown";
    EXPECT_EQ(announcer->announcements.size(), 1u);

    notice.set("Cleanup will stop before the next item.");  // shown anew once it went
    EXPECT_EQ(announcer->announcements.size(), 2u);
    notice.set(std::nullopt);
    EXPECT_EQ(announcer->announcements.size(), 2u) << "no notice announces nothing";
    EXPECT_EQ(controller->shown(), std::nullopt);
}

TEST_F(NoticeToastControllerTest, TearingDownClearsTheNoticeOnlyWhileItIsTheOneShown) {
    auto controller = start();
    notice.set("Nothing was scanned.");
    // Destroyed well before the four seconds are up, so the clearing comes from the teardown and
    // not from the wait.
    controller.reset();
    EXPECT_EQ(notice.value(), std::nullopt) << "a closed window leaves no stale notice";

    // This clear callback counts and leaves the observable alone, so an unwanted call shows up
    // even though the text is already gone.
    int clears = 0;
    Observable<std::optional<std::string>> other{std::optional<std::string>("Shown.")};
    auto replaced = std::make_unique<NoticeToastController>(NoticeToastController::Dependencies{
        .notice = &other, .clear = [&] { ++clears; }, .mainExecutor = executor, .clock = clock,
        .announcer = announcer});
    other.set("Replaced.");
    other.set(std::nullopt);  // cleared by its owner meanwhile
    replaced.reset();
    EXPECT_EQ(clears, 0);
}

TEST_F(NoticeToastControllerTest, ANoticeSetWhileTheWindowWasClosedGetsItsFourSecondsWhenItOpens) {
    notice.set("Now managing Data. Nothing has been scanned or changed.");
    // No controller is watching yet, so this minute must not use up the notice's time.
    clock->advance(60);
    auto controller = start();
    EXPECT_TRUE(announcer->announcements.empty()) << "only changes are announced";
    // 3.9 s + 0.1 s is counted from the controller's start, not from when the notice was set.
    advance(3.9);
    EXPECT_TRUE(notice.value().has_value());
    advance(0.1, true);
    EXPECT_EQ(notice.value(), std::nullopt);
}

}  // namespace
}  // namespace dravik
