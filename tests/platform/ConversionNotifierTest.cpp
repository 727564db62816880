// The conversion notifier over a notification centre that keeps what it is
// given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "FakeNotificationCenter.h"
#include "FakeNotificationServer.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "ProcessProbe.h"
#include "SessionBus.h"
#include "platform/ConversionNotifier.h"
#include "platform/linux/SdBusNotificationCenter.h"

namespace dravik {
namespace {

using test::FakeNotificationCenter;
using Status = NotificationAuthorizationStatus;

// Each post returns a future, and waiting for it makes the centre's lists ready to compare.
TEST(ConversionNotifier, PostsWithAtLeastASecondsDelayUnderThePrefixedIdentifier) {
    // Pairs of the delay asked for and the delay the centre must get: anything below 1 becomes 1.
    // NaN compares false with everything, so the order of a clamp matters: std::max(after, 1.0)
    // would return the NaN, std::max(1.0, after) gives 1.
    const std::vector<std::pair<double, double>> delays{
        {0, 1}, {-5, 1}, {1, 1}, {1.5, 1.5}, {60, 60}, {std::nan(""), 1},
    };
    for (const auto& [after, expected] : delays) {
        auto center = std::make_shared<FakeNotificationCenter>();
        ConversionNotifier notifier(center);
        notifier.post("done", "Backup is now exFAT", "Every file was copied and checked.", after).get();
        EXPECT_EQ(center->pending(), (std::vector<FakeNotificationCenter::Notification>{
                                         {"dravik.conversion.done", "Backup is now exFAT",
                                          "Every file was copied and checked.", expected}}))
            << after;
        // The removal comes first even when nothing is pending, so a second post under the same
        // identifier replaces the first.
        EXPECT_EQ(center->log(), (std::vector<std::string>{"removePending dravik.conversion.done",
                                                           "add dravik.conversion.done"}));
    }
}

TEST(ConversionNotifier, ASecondPostReplacesThePendingOneAndCancelWithdrawsOnlyPending) {
    auto center = std::make_shared<FakeNotificationCenter>();
    ConversionNotifier notifier(center);
    // Not waited for one by one: the calls still run in the order made.
    notifier.post("password", "Enter your password to finish", "first", 60);
    notifier.post("password", "Enter your password to finish", "second", 60);
    notifier.post("paused", "Converting Backup paused", "The disk went away.", 1);
    // Waiting for this last call covers the three posts before it, because the calls run in the
    // order made.
    notifier.cancel("paused").get();
    EXPECT_EQ(center->pending(), (std::vector<FakeNotificationCenter::Notification>{
                                     {"dravik.conversion.password", "Enter your password to finish", "second", 60}}));

    notifier.cancel("nothing-pending").get();  // does nothing, fails nothing
    center->deliverPending();
    // The notice was delivered just before, so there is nothing pending to withdraw, and the
    // delivered one must be left alone.
    notifier.cancel("password").get();
    EXPECT_TRUE(center->pending().empty());
    ASSERT_EQ(center->delivered().size(), 1u);  // a delivered one stays
    EXPECT_EQ(center->delivered()[0].body, "second");
}

TEST(ConversionNotifier, AsksForPermissionOnlyWhileUndetermined) {
    // Each row holds the status before, the answer the centre would give if asked, and whether it
    // should be asked. In the denied row the answer is authorized, so a needless question would
    // show as a changed status.
    const std::vector<std::tuple<Status, Status, bool>> cases{
        {Status::notDetermined, Status::authorized, true},
        {Status::notDetermined, Status::denied, true},
        {Status::denied, Status::authorized, false},
        {Status::authorized, Status::authorized, false},
    };
    for (const auto& [before, answer, asks] : cases) {
        auto center = std::make_shared<FakeNotificationCenter>();
        center->setStatus(before, answer);
        ConversionNotifier notifier(center);
        notifier.requestPermission().get();
        const auto log = center->log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "request"), asks ? 1 : 0);
        EXPECT_EQ(center->authorizationStatus(), asks ? answer : before);
        // Posting without permission is no failure.
        notifier.post("done", "t", "b", 1).get();
    }
}

// Both notifiers put the same prefix before their identifiers, so what keeps them apart on one
// centre is the id itself: drive health's begin with "health.".
TEST(ConversionNotifier, HealthAlertsAndConversionNoticesNeverShareAnIdentifier) {
    auto center = std::make_shared<FakeNotificationCenter>();
    ConversionNotifier conversion(center);
    ConversionNotifier health(center);  // drive health's own, on the same centre
    for (const std::string id : {"done", "paused", "password"}) conversion.post(id, "c", "c", 1);
    // Cancelling matches the whole identifier, not its beginning. Waiting here also sees the three
    // conversion posts through, so the health alert added next is the last of the four pending.
    conversion.cancel("health").get();  // a conversion id never reaches a health alert's
    health.post("health.disk4.failing", "h", "h", 1).get();
    const auto pending = center->pending();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending.back().identifier, "dravik.conversion.health.disk4.failing");
    for (std::size_t i = 0; i + 1 < pending.size(); ++i) EXPECT_FALSE(pending[i].identifier.starts_with("dravik.conversion.health."));
}

TEST(ConversionNotifier, TheSessionBusCentreWaitsTheDelayAndDropsWhatIsWithdrawnMeanwhile) {
    // Without a session bus of its own the test hands over to a run that has one, and does nothing
    // more here.
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    test::FakeNotificationServer server;
    ASSERT_TRUE(server.serving());
    test::ManualClock clock;
    AppActivity activity;
    auto center = std::make_shared<SdBusNotificationCenter>(clock, std::make_shared<test::ManualMainExecutor>(),
                                                            activity);
    {
        ConversionNotifier notifier(center);
        notifier.post("password", "Enter your password to finish", "first", 60).get();
        clock.advance(59);
        // The same id replaces the waiting notice and its delay starts anew. After the next 59
        // seconds, 118 have passed since the first post but only 59 since this one, so nothing is
        // shown until one more second makes 60.
        notifier.post("password", "Enter your password to finish", "second", 60).get();  // starts again
        clock.advance(59);
        EXPECT_TRUE(server.notifies().empty());
        clock.advance(1);
        // The notice still has to travel over the bus to the server after the clock has moved, so
        // the test polls for it.
        ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 1; }));
        EXPECT_EQ(server.notifies()[0].body, "second");

        // A delay of 0 is raised to 1 second, and the clock stands still meanwhile, so the cancel
        // is sure to find the notice pending.
        notifier.post("done", "Backup is now exFAT", "Every file was copied and checked.", 0).get();
        notifier.cancel("done").get();
        notifier.post("paused", "Converting Backup paused", "The disk went away.", -5).get();
        clock.advance(1);
        // The total is 2 and not 3: "second" from before and the paused notice, whose -5 became 1
        // second. Had the withdrawn "done" been sent, it would be counted here.
        ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 2; }));
        EXPECT_EQ(server.notifies()[1].summary, "Converting Backup paused");
        notifier.cancel("paused").get();  // already shown: it stays
        EXPECT_TRUE(server.closed().empty());
    }
}

}  // namespace
}  // namespace dravik
