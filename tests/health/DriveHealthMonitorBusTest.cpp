// One check of a failing drive through the real notifier and the desktop
// notification centre, on a private session bus with a notification server.
#include <gtest/gtest.h>

#include "FakeNotificationServer.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "ProcessProbe.h"
#include "ScriptedMountWatcher.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "health/DriveHealthMonitor.h"
#include "platform/linux/SdBusNotificationCenter.h"

namespace dravik::test {
namespace {

TEST(DriveHealthMonitorBus, AFailingDriveReachesTheNotificationServer) {
    // Without a session bus of its own the test goes no further here and hands over to a rerun, so
    // nothing below posts to the desktop of whoever runs it.
    if (!insideSessionBus()) return rerunUnderSessionBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.serving());

    TempTree tree;
    AppActivity activity;
    auto executor = std::make_shared<ManualMainExecutor>();
    auto clock = std::make_shared<ManualClock>();
    auto center = std::make_shared<SdBusNotificationCenter>(*clock, executor, activity);
    ScriptedMounts mounts;
    DriveHealthReader::Disk disk{.id = "sda", .name = "Backup", .size = 1'000'000'000'000, .health = {}};
    disk.health.status = DriveHealth::Status::failing;
    disk.health.serialNumber = "AB 12-3";
    // The monitor and the notification centre share one executor and one clock, so the pumping
    // below drives both.
    auto monitor = DriveHealthMonitor::create({
        .store = std::make_shared<DriveHealthHistoryStore>(tree.root()),
        .notifier = std::make_shared<ConversionNotifier>(center),
        .read = [disk] { return std::vector{disk}; },
        .mainExecutor = executor,
        .clock = clock,
        .mountWatcher = mounts.factory(),
        .mountIDs = mounts.mountIDs(),
    });

    monitor->check(true, clock->now());
    // The check ends through jobs on this thread, so each pass waits for one and then runs what is
    // pending.
    while (monitor->isChecking().value()) {
        ASSERT_TRUE(executor->waitForJob());
        executor->runPending();
    }
    // The centre delivers a second after the post.
    ASSERT_TRUE(eventually([&] {
        // Manual time moves when told to, so each try adds a second; a delay that begins after one
        // advance still runs out on a later one.
        clock->advance(1);
        executor->runPending();
        // Other notifications are passed over; the first with this summary decides the try by its
        // body.
        for (const auto& n : server.notifies())
            if (n.summary == "Backup reports it’s failing") return n.body == "Copy your files off it now.";
        return false;
    }));
}

}  // namespace
}  // namespace dravik::test
