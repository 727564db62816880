// Maintain notifications through the Linux notification centre, against a
// notification server on a private session bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "FakeNotificationServer.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "ProcessProbe.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "maintain/MaintainNotificationClicks.h"
#include "maintain/MaintainNotificationService.h"
#include "platform/linux/SdBusNotificationCenter.h"

namespace dravik {
namespace {

using test::FakeNotificationServer;

class RecordingTarget final : public MaintainClickTarget {
public:
    void reviewFloorCleanup() override { ++floorReviews; }
    int floorReviews = 0;
};

// The Linux centre under the service, with the person's clicks handled.
struct Notifier {
    Notifier() {
        center->setDelegate(&clicks);
        clicks.setShowWindow([this] { ++windows; });
        clicks.setTarget(target);
    }
    ~Notifier() {
        center->setDelegate(nullptr);
        // The service's last job may still hold the centre for a moment; it
        // must end before the clock it waits on.
        service.reset();
        EXPECT_TRUE(test::eventually([&] { return center.use_count() == 1; }));
    }

    // Runs `operation` with a continuation and waits until it has run.
    template <class Operation>
    void await(Operation operation) {
        bool done = false;
        operation([&] { done = true; });
        ASSERT_TRUE(test::eventually([&] {
            main->runPending();
            return done;
        }));
    }
    MaintainNotificationAuthorization authorization() {
        std::optional<MaintainNotificationAuthorization> state;
        service->authorizationState([&](MaintainNotificationAuthorization a) { state = a; });
        EXPECT_TRUE(test::eventually([&] {
            main->runPending();
            return state.has_value();
        }));
        return state.value_or(MaintainNotificationAuthorization::notDetermined);
    }

    test::ManualClock clock;
    AppActivity activity;
    std::shared_ptr<test::ManualMainExecutor> main = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<SdBusNotificationCenter> center = std::make_shared<SdBusNotificationCenter>(clock, main, activity);
    std::unique_ptr<MaintainNotificationService> service =
        std::make_unique<MaintainNotificationService>("tessik.maintain.proposal", "tessik.maintain.reminder", center, main);
    MaintainNotificationClicks clicks;
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
    int windows = 0;
};

TEST(SessionBusNotifications, PostReplaceWithdrawAndClick) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.serving());
    Notifier n;
    EXPECT_EQ(n.authorization(), MaintainNotificationAuthorization::authorized);

    // Delivered once its second has passed on the centre's clock.
    n.await([&](auto done) { n.service->postFloorAlert(12'000'000'000, 20'000'000'000, done); });
    n.clock.advance(0.5);
    EXPECT_TRUE(server.notifies().empty());
    n.clock.advance(0.5);
    ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 1; }));
    const FakeNotificationServer::Notify first = server.notifies()[0];
    EXPECT_EQ(first.appName, "Dravik");
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(first.icon, "");
    EXPECT_EQ(first.summary, "Under 20 GB free");
    EXPECT_EQ(first.body, "12 GB left. Click to review a cleanup that gets you back above it.");
    EXPECT_EQ(first.actions, (std::vector<std::string>{"default", "Open"}));
    EXPECT_EQ(first.hints, (std::map<std::string, std::string>{{"desktop-entry", "lk.norvane.dravik"},
                                                               {"sound-name", "message-new-instant"}}));
    EXPECT_EQ(first.expireTimeout, -1);

    // A reminder withdrawn within its second never reaches the server; a
    // new floor alert replaces the one shown.
    n.await([&](auto done) { n.service->postReviewReminder(2, 1'000, done); });
    n.await([&](auto done) { n.service->clearAllMaintainNotifications(done); });
    n.await([&](auto done) { n.service->postFloorAlert(11'000'000'000, 20'000'000'000, done); });
    n.clock.advance(1);
    ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 2; }));
    EXPECT_EQ(server.closed(), std::vector<std::uint32_t>{first.id});  // cleared while shown
    const FakeNotificationServer::Notify second = server.notifies()[1];
    EXPECT_EQ(second.summary, "Under 20 GB free");
    EXPECT_EQ(second.replacesID, 0u);  // the server forgot the closed one
    n.await([&](auto done) { n.service->postFloorAlert(10'000'000'000, 20'000'000'000, done); });
    n.clock.advance(1);
    ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 3; }));
    EXPECT_EQ(server.notifies()[2].replacesID, second.id);

    // Clicks on ids the centre never sent are ignored; a click on the floor
    // alert brings the window forward and opens the floor review.
    server.click(second.id + 100);
    server.click(second.id);
    ASSERT_TRUE(test::eventually([&] {
        n.main->runPending();
        return n.target->floorReviews == 1;
    }));
    EXPECT_EQ(n.windows, 1);

    // While a window is in front only the floor alert is sent.
    n.activity.setActive(true);
    n.await([&](auto done) { n.service->postReviewReminder(1, 1'000, done); });
    n.await([&](auto done) { n.service->postFloorAlert(9'000'000'000, 20'000'000'000, done); });
    n.clock.advance(1);
    ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 4; }));
    EXPECT_EQ(server.notifies()[3].summary, "Under 20 GB free");
    n.await([&](auto done) { n.service->clearAllMaintainNotifications(done); });
    EXPECT_EQ(server.notifies().size(), 4u);
    EXPECT_EQ(server.closed(), (std::vector<std::uint32_t>{first.id, second.id}));
}

TEST(SessionBusNotifications, WithoutAServerEverythingReturnsAndReadsDenied) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    Notifier n;
    EXPECT_EQ(n.authorization(), MaintainNotificationAuthorization::denied);
    n.await([&](auto done) { n.service->postFloorAlert(1, 20'000'000'000, done); });
    n.clock.advance(1);
    n.await([&](auto done) { n.service->clearAllMaintainNotifications(done); });

    // A server that answers errors, then goes away.
    {
        FakeNotificationServer server;
        ASSERT_TRUE(server.serving());
        EXPECT_EQ(n.authorization(), MaintainNotificationAuthorization::authorized);
        server.answerErrors();
        n.await([&](auto done) { n.service->postFloorAlert(2, 20'000'000'000, done); });
        n.clock.advance(1);
        ASSERT_TRUE(test::eventually([&] { return server.notifies().size() == 1; }));
        EXPECT_EQ(server.notifies()[0].id, 0u);
        n.await([&](auto done) { n.service->clearAllMaintainNotifications(done); });
        EXPECT_TRUE(server.closed().empty());  // nothing was shown, so nothing is closed
    }
    EXPECT_TRUE(test::eventually([&] { return n.authorization() == MaintainNotificationAuthorization::denied; }));
    n.await([&](auto done) { n.service->postFloorAlert(3, 20'000'000'000, done); });
}

TEST(SessionBusNotifications, AServerTheBusCanStartCountsAsAuthorized) {
    if (!test::insideSessionBus()) {
        // The bus daemon of the rerun reads its services from this XDG_DATA_HOME.
        const std::filesystem::path services = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "dbus-1/services";
        std::filesystem::create_directories(services);
        std::ofstream(services / "org.freedesktop.Notifications.service")
            << "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n";
        return test::rerunUnderSessionBus();
    }
    Notifier n;
    EXPECT_EQ(n.authorization(), MaintainNotificationAuthorization::authorized);
}

TEST(SessionBusNotifications, WithoutASessionBusReadsDenied) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    Notifier n;
    EXPECT_EQ(n.authorization(), MaintainNotificationAuthorization::denied);
    n.await([&](auto done) { n.service->postFloorAlert(1, 20'000'000'000, done); });
    n.clock.advance(1);
    n.await([&](auto done) { n.service->clearAllMaintainNotifications(done); });
}

}  // namespace
}  // namespace dravik
