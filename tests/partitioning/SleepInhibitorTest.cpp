// The sleep inhibitor against a fake logind on a private bus: the lock it
// asks for, its release when the inhibitor goes, and a refusal or a missing
// logind that leaves the work unprotected without a failure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Environment.h"
#include "FakeLogin1.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "platform/SleepInhibitor.h"

namespace dravik {
namespace {

// The system bus is the private session bus the test runs on.
struct BusFixture {
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.makeDir("home")};
    BusFixture() {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", session != nullptr ? session : "");
    }
};

TEST(SleepInhibitor, HoldsIdleSleepUntilReleased) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture bus;
    test::FakeLogin1 login;
    ASSERT_TRUE(login.serving());

    auto inhibitor = SleepInhibitor::hold("Converting Photos to exFAT");
    EXPECT_TRUE(inhibitor->isHeld());
    EXPECT_EQ(login.calls(),
              (std::vector<test::FakeLogin1::Call>{{"idle:sleep", "Dravik", "Converting Photos to exFAT", "block"}}));
    EXPECT_TRUE(login.isHeld(0));

    inhibitor.reset();
    EXPECT_TRUE(login.waitUntilReleased(0));
}

TEST(SleepInhibitor, ARefusalOrNoLogindHoldsNothingAndDoesNotFail) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture bus;
    {
        test::FakeLogin1 refusing("org.freedesktop.DBus.Error.AccessDenied");
        ASSERT_TRUE(refusing.serving());
        EXPECT_FALSE(SleepInhibitor::hold("Converting Photos to exFAT")->isHeld());
        EXPECT_EQ(refusing.calls().size(), 1u);
    }
    EXPECT_FALSE(SleepInhibitor::hold("Converting Photos to exFAT")->isHeld());  // nobody owns the name
    bus.environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + bus.tree.path("no-bus"));
    EXPECT_FALSE(SleepInhibitor::hold("Converting Photos to exFAT")->isHeld());
}

}  // namespace
}  // namespace dravik
