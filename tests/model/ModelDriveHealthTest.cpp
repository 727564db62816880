/*
 * Runs drive health checks through a whole model and watches what reaches the notifier. The alert
 * preference decides only about posting, while readings are recorded either way, and destroying
 * the model switches the alerts off.
 */
#include <gtest/gtest.h>

#include "FixtureModel.h"

namespace dravik::test {
namespace {

DriveHealthReader::Disk failingDisk(std::string serial) {
    DriveHealthReader::Disk disk{.id = "sda", .name = "Backup", .size = 1'000'000'000'000, .health = {}};
    disk.health.status = DriveHealth::Status::failing;
    disk.health.serialNumber = std::move(serial);
    return disk;
}

// Starts a check and runs its jobs on the calling thread until it ends. The assertion leaves this
// helper if no job arrives, which keeps the loop from running forever.
void checkNow(FixtureModel& f) {
    f.driveHealth->check(true, f.home.clock().now());
    while (f.driveHealth->isChecking().value()) {
        ASSERT_TRUE(f.executor->waitForJob());
        f.executor->runPending();
    }
}

TEST(ModelDriveHealth, ThePreferenceSwitchesPostingAndEndsWithTheModel) {
    FixtureModel f;
    TessikModel& m = f.make();
    f.settle();
    EXPECT_EQ(&m.driveHealth(), f.driveHealth.get());

    m.settings().editPreferences([](AppPreferences& p) { p.driveHealthAlerts = false; });
    f.healthDisks = {failingDisk("A")};
    checkNow(f);
    EXPECT_EQ(f.driveHealth->readings("serial:A").size(), 1u);  // recorded all the same
    EXPECT_TRUE(f.healthNotifier->calls().empty());

    m.settings().editPreferences([](AppPreferences& p) { p.driveHealthAlerts = true; });
    f.healthDisks = {failingDisk("B")};
    checkNow(f);
    EXPECT_EQ(f.healthNotifier->calls(),
              (std::vector<std::string>{"permission",
                                        "post health.serialB|Backup reports it’s failing|Copy your files off it now."}));

    // The preference was last on, so only the model's end can explain the alerts being off.
    f.modelPointer().reset();
    EXPECT_FALSE(f.driveHealth->alertsEnabled());
}

}  // namespace
}  // namespace dravik::test
