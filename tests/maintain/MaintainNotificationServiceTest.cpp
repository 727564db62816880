/*
 * Checks the notifications Maintain Mode posts and what clicking on them does, without a real
 * desktop. The fixture's tests call a MaintainNotificationService whose work ends up in a fake
 * center, which keeps pending notifications, delivered ones and a log of operations. Results come
 * back through a main executor that has to be pumped by hand, so a test calls settle() or runs the
 * executor itself before it looks at the center. The last two tests use MaintainNotificationClicks
 * without a service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FakeNotificationCenter.h"
#include "ManualMainExecutor.h"
#include "ProcessProbe.h"
#include "maintain/MaintainNotificationClicks.h"
#include "maintain/MaintainNotificationService.h"

namespace dravik {
namespace {

using Notification = test::FakeNotificationCenter::Notification;
// The first two are handed to the service by the fixture, but kFloor is not, so the service must
// use this exact text on its own.
constexpr const char* kProposal = "tessik.maintain.proposal";
constexpr const char* kReminder = "tessik.maintain.reminder";
constexpr const char* kFloor = "tessik.maintain.floor";

// The notice is the gap between createdAt and scheduledFor. createdAt is fixed, so the hours in
// the text follow from seconds alone, and an empty list of sizes gives a total that reads "Zero
// KB".
MaintainProposal proposalWithNotice(double seconds, std::vector<std::int64_t> sizes) {
    MaintainProposal p;
    p.createdAt = Date::since1970(1'800'000'000);
    p.scheduledFor = p.createdAt + seconds;
    for (std::int64_t size : sizes) p.items.push_back({"/x", ScanCategory::caches, size, std::nullopt, {}});
    return p;
}

// Gives each test a fresh service with a center and an executor it can inspect. The member order
// matters: service is built from center and main, so both must be declared before it.
class MaintainNotificationServiceTest : public ::testing::Test {
protected:
    // Waits until every operation queued so far has finished and its
    // continuation has run on the (manual) main thread.
    void settle() {
        // The query is queued behind the earlier operations, so its answer shows that they are
        // done. A failed assertion here returns from settle() alone, and the calling test goes on.
        bool answered = false;
        service->authorizationState([&](MaintainNotificationAuthorization) { answered = true; });
        ASSERT_TRUE(test::eventually([&] {
            main->runPending();
            return answered;
        }));
    }
    std::vector<std::string> identifiers(const std::vector<Notification>& notifications) {
        std::vector<std::string> out;
        for (const auto& n : notifications) out.push_back(n.identifier);
        return out;
    }

    std::shared_ptr<test::FakeNotificationCenter> center = std::make_shared<test::FakeNotificationCenter>();
    std::shared_ptr<test::ManualMainExecutor> main = std::make_shared<test::ManualMainExecutor>();
    std::unique_ptr<MaintainNotificationService> service =
        std::make_unique<MaintainNotificationService>(kProposal, kReminder, center, main);
};

TEST_F(MaintainNotificationServiceTest, PostsTheFixedTexts) {
    CleanupRecord record;
    // Parsed from lower case, while the receipt identifiers expected below end in AA: the
    // identifier carries the UUID in upper case.
    record.id = *Uuid::parse("0d15c0de-0000-4000-8000-0000000000aa");
    record.movedBytes = 1'234'000'000;
    struct Case {
        const char* name;
        std::function<void(MaintainNotificationService&)> post;
        Notification expected;
    };
    // The hours are cut, not rounded, and are at least 1: 36.9 hours gives 36, and 1800 seconds,
    // half an hour, still gives 1. Sizes are decimal with up to two places, so 1,500,000,000 +
    // 500,000,000 bytes read 2 GB and 12,345,678,901 read 12.35 GB. The two receipt cases share
    // one record and differ in the grace period alone.
    const Case cases[] = {
        {"a 30-minute notice", [](auto& s) { s.postProposal(proposalWithNotice(1800, {1'500'000'000, 500'000'000})); },
         {kProposal, "Maintain Mode cleanup scheduled",
          "2 GB of approved caches and logs will move to Trash after 1 hours. Open Dravik to review or skip it."}},
        {"a 36.9-hour notice", [](auto& s) { s.postProposal(proposalWithNotice(36.9 * 3600, {})); },
         {kProposal, "Maintain Mode cleanup scheduled",
          "Zero KB of approved caches and logs will move to Trash after 36 hours. Open Dravik to review or skip it."}},
        {"one group", [](auto& s) { s.postReviewReminder(1, 4'200'000'000); },
         {kReminder, "Dravik found items to review",
          "1 group totaling 4.2 GB are ready for review. Nothing was removed."}},
        {"no groups", [](auto& s) { s.postReviewReminder(0, 0); },
         {kReminder, "Dravik found items to review",
          "0 groups totaling Zero KB are ready for review. Nothing was removed."}},
        {"two groups", [](auto& s) { s.postReviewReminder(2, 2'000); },
         {kReminder, "Dravik found items to review",
          "2 groups totaling 2 KB are ready for review. Nothing was removed."}},
        {"floor", [](auto& s) { s.postFloorAlert(12'345'678'901, 20'000'000'000); },
         {kFloor, "Under 20 GB free", "12.35 GB left. Click to review a cleanup that gets you back above it."}},
        {"receipt with a grace period", [&](auto& s) { s.postCleanupReceipt(record, 7); },
         {"tessik.maintain.receipt.0D15C0DE-0000-4000-8000-0000000000AA", "Maintain Mode finished",
          "1.23 GB moved to Trash and remains recoverable for 7 days. Open Cleanup Receipts to restore it."}},
        {"receipt without one", [&](auto& s) { s.postCleanupReceipt(record, std::nullopt); },
         {"tessik.maintain.receipt.0D15C0DE-0000-4000-8000-0000000000AA", "Maintain Mode finished",
          "1.23 GB moved to Trash. Open Cleanup Receipts to review the receipt or restore items."}},
    };
    for (const Case& c : cases) {
        c.post(*service);
        settle();
        ASSERT_FALSE(center->pending().empty()) << c.name;
        EXPECT_EQ(center->pending().back(), c.expected) << c.name;
    }

    // Grace-period notices are each posted under a new identifier.
    service->postPermanentRemovalReceipt(900'000, 1);
    service->postPermanentRemovalReceipt(3'000'000, 2);
    settle();
    const auto pending = center->pending();
    ASSERT_GE(pending.size(), 2u);
    const Notification& one = pending[pending.size() - 2];
    const Notification& two = pending.back();
    EXPECT_EQ(one.title, "Maintain Mode grace period finished");
    EXPECT_EQ(one.body, "900 KB from 1 exact Dravik recovery item was permanently removed.");
    EXPECT_EQ(two.body, "3 MB from 2 exact Dravik recovery items was permanently removed.");
    const std::string prefix = "tessik.maintain.purge.";
    ASSERT_TRUE(one.identifier.starts_with(prefix) && two.identifier.starts_with(prefix));
    // What follows the prefix must parse as a UUID. A fresh one for each notice keeps the second
    // from replacing the first.
    EXPECT_TRUE(Uuid::parse(one.identifier.substr(prefix.size())));
    EXPECT_NE(one.identifier, two.identifier);
}

TEST_F(MaintainNotificationServiceTest, ARepostWithdrawsThePendingOneFirst) {
    for (const std::string_view identifier : {kProposal, kReminder, kFloor}) {
        // n ends up in the body whichever identifier is under test: 3600 * 4 seconds reads 4
        // hours, then there are 4 groups, and 4,000,000,000 bytes read 4 GB. The digit 4 therefore
        // tells the second post from the first.
        const auto post = [&](std::int64_t n) {
            if (identifier == kProposal) service->postProposal(proposalWithNotice(3600.0 * n, {}));
            if (identifier == kReminder) service->postReviewReminder(n, 0);
            if (identifier == kFloor) service->postFloorAlert(n * 1'000'000'000, 20'000'000'000);
        };
        post(3);
        post(4);
        settle();
        const std::string id(identifier);
        const std::vector<std::string> expected{"removePending " + id, "add " + id, "removePending " + id,
                                                "add " + id};
        const auto log = center->log();
        // The log keeps growing through the loop, so the comparison takes the last four entries,
        // and there must be four for end() - 4 to be valid.
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(std::vector(log.end() - 4, log.end()), expected) << identifier;
        ASSERT_EQ(center->pending().size(), 1u) << identifier;
        EXPECT_NE(center->pending()[0].body.find('4'), std::string::npos) << center->pending()[0].body;
        // Empties the pending list, so that the next identifier again finds exactly one entry.
        center->deliverPending();
    }
}

TEST_F(MaintainNotificationServiceTest, ClearingSparesReceiptsAndGracePeriodNotices) {
    CleanupRecord record;
    record.id = Uuid::random();
    service->postProposal(proposalWithNotice(3600, {}));
    service->postReviewReminder(1, 1);
    service->postFloorAlert(1, 20'000'000'000);
    service->postCleanupReceipt(record, std::nullopt);
    service->postPermanentRemovalReceipt(1, 1);
    service->postPermanentRemovalReceipt(1, 1);
    settle();
    // Moves the six notifications posted so far to the delivered list, so that the clearing below
    // meets both delivered and pending ones.
    center->deliverPending();
    service->postProposal(proposalWithNotice(7200, {}));
    service->postFloorAlert(2, 20'000'000'000);
    service->clearProposalNotifications();
    settle();
    EXPECT_EQ(identifiers(center->pending()), std::vector<std::string>{kFloor});
    // Six were delivered and the proposal among them is withdrawn too, which leaves five.
    EXPECT_EQ(identifiers(center->delivered()).size(), 5u);

    service->clearAllMaintainNotifications();
    settle();
    EXPECT_TRUE(center->pending().empty());
    const auto kept = identifiers(center->delivered());
    // Of the five, the reminder and the floor alert go. The receipt and the two purge notices stay
    // in the order they were posted.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].starts_with("tessik.maintain.receipt."));
    EXPECT_TRUE(kept[1].starts_with("tessik.maintain.purge.") && kept[2].starts_with("tessik.maintain.purge."));
}

TEST_F(MaintainNotificationServiceTest, AuthorizationFollowsTheCentre) {
    using S = NotificationAuthorizationStatus;
    using A = MaintainNotificationAuthorization;
    struct Case {
        S status;
        S answerToRequest;
        A state;
        A requested;
    };
    // requested differs from state only where the status is notDetermined. The authorized and
    // provisional rows would turn to denied if the answer to a request were used, yet they stay
    // authorized. provisional counts as authorized and ephemeral as denied.
    const Case cases[] = {
        {S::notDetermined, S::authorized, A::notDetermined, A::authorized},
        {S::notDetermined, S::denied, A::notDetermined, A::denied},
        {S::authorized, S::denied, A::authorized, A::authorized},
        {S::provisional, S::denied, A::authorized, A::authorized},
        {S::denied, S::authorized, A::denied, A::denied},
        {S::ephemeral, S::authorized, A::denied, A::denied},
    };
    for (const Case& c : cases) {
        center->setStatus(c.status, c.answerToRequest);
        std::optional<A> state;
        std::optional<A> requested;
        // Asked before the request, so state holds the answer from before the person is asked.
        service->authorizationState([&](A a) { state = a; });
        service->requestAuthorization([&](A a) { requested = a; });
        ASSERT_TRUE(test::eventually([&] {
            main->runPending();
            return state && requested;
        }));
        EXPECT_EQ(*state, c.state) << static_cast<int>(c.status);
        EXPECT_EQ(*requested, c.requested) << static_cast<int>(c.status);
    }
    // Only a status not yet determined makes the centre ask the person.
    const auto log = center->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "request"), 2);
}

TEST_F(MaintainNotificationServiceTest, QueuedOperationsOutliveTheService) {
    bool done = false;
    service->postFloorAlert(1, 20'000'000'000, [&] { done = true; });
    // The service may go while the post is still queued, so the operation must not depend on it.
    // settle() asks the service and cannot be used from here on, hence the separate wait.
    service.reset();
    ASSERT_TRUE(test::eventually([&] {
        main->runPending();
        return done;
    }));
    EXPECT_EQ(identifiers(center->pending()), std::vector<std::string>{kFloor});
}

class RecordingTarget final : public MaintainClickTarget {
public:
    void reviewFloorCleanup() override { ++floorReviews; }
    int floorReviews = 0;
};

TEST(MaintainNotificationClicks, AClickWaitsForTheTargetAndIsReplayedOnce) {
    MaintainNotificationClicks clicks;
    test::FakeNotificationCenter center;
    center.setDelegate(&clicks);
    int windows = 0;
    clicks.setShowWindow([&] { ++windows; });

    // The application was started by clicks before any window existed:
    // only the latest one waits.
    center.click(kReminder);
    center.click(kFloor);
    // The floor click has replaced the reminder click, and no window is shown while there is no
    // target.
    EXPECT_EQ(clicks.waiting(), kFloor);
    EXPECT_EQ(windows, 0);

    auto target = std::make_shared<RecordingTarget>();
    // Setting the target replays the waiting click: the window is shown, the review starts, and
    // the waiting slot is emptied.
    clicks.setTarget(target);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(target->floorReviews, 1);
    EXPECT_FALSE(clicks.waiting());
    clicks.setTarget(target);  // another window shown: nothing is replayed again
    EXPECT_EQ(windows, 1);

    center.click(kReminder);
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(target->floorReviews, 1);
    center.click(kFloor);
    EXPECT_EQ(target->floorReviews, 2);

    // This drops the last strong reference, so clicks must hold the target weakly. The next click
    // is stored again and leaves the window count at 3, the value reached by the click before.
    target.reset();  // the model is gone: clicks wait again
    center.click(kFloor);
    EXPECT_EQ(clicks.waiting(), kFloor);
    EXPECT_EQ(windows, 3);
}

TEST(MaintainNotificationClicks, OnlyTheFloorAlertShowsWhileTheApplicationIsInFront) {
    const MaintainNotificationClicks& clicks = MaintainNotificationClicks::shared();
    EXPECT_TRUE(clicks.presentsWhileActive(kFloor));
    for (const char* other : {kProposal, kReminder, "tessik.maintain.receipt.X", "tessik.maintain.purge.Y"})
        EXPECT_FALSE(clicks.presentsWhileActive(other)) << other;
}

}  // namespace
}  // namespace dravik
