/*
 * Drives the health monitor by hand, with a manual clock, a manual main-thread executor, scripted
 * mounts and a recording notifier, so every check happens at a chosen moment. A gate stands in for
 * the drive reader and can hold a read open, which lets a test act while a check is under way.
 * Results come back as executor jobs, so a test starts a check, lets the fixture run those jobs
 * until the monitor is idle, and then compares the history in memory, the history file and the
 * recorded notifier calls.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingConversionNotifier.h"
#include "ScriptedMountWatcher.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "health/DriveHealthMonitor.h"

namespace dravik {
namespace {

using Disk = DriveHealthReader::Disk;
using test::TempTree;

// The drives `read` returns; while closed, a read waits until it opens.
struct Gate {
    // Guards the gate's state between the reading thread and the test; the drives are filled in
    // before the monitor exists and are not changed later.
    std::mutex mutex;
    // Serves both waits, for the gate to open and for a read to start, so changes wake all
    // waiters: waking one could pick the wrong one.
    std::condition_variable changed;
    bool open = true;
    int started = 0;
    std::vector<Disk> disks;

    std::vector<Disk> read() {
        std::unique_lock lock(mutex);
        // Counted before the wait, so a read that is being held already shows up in waitForReads.
        ++started;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        return disks;
    }
    void setOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    // The count runs from the gate's creation, finished reads included.
    void waitForReads(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }
    int reads() {
        std::lock_guard lock(mutex);
        return started;
    }
};

// The space and the dash in the serial number matter: the history key keeps them, as in "serial:AB
// 12-3", while the notification's identifier has "serialAB123".
Disk failingDisk() {
    Disk disk{.id = "sda", .name = "Backup", .size = 1'000'000'000'000, .health = {}};
    disk.health.status = DriveHealth::Status::failing;
    disk.health.serialNumber = "AB 12-3";
    disk.health.powerOnHours = 100;
    return disk;
}

Disk silentDisk() { return {.id = "sdb", .name = "Bridge", .size = 64'000'000'000, .health = DriveHealth::unreported()}; }

const char* const kFailingPost = "post health.serialAB123|Backup reports it’s failing|Copy your files off it now.";

struct MonitorFixture {
    TempTree tree;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::RecordingConversionNotifier> notifier = std::make_shared<test::RecordingConversionNotifier>();
    // The read callback holds its own share of the gate, so a read that outlives the monitor still
    // has a valid one.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    test::ScriptedMounts mounts;
    std::shared_ptr<DriveHealthMonitor> monitor;

    MonitorFixture() {
        gate->disks = {failingDisk(), silentDisk()};
        monitor = DriveHealthMonitor::create({
            .store = std::make_shared<DriveHealthHistoryStore>(tree.root()),
            .notifier = notifier,
            .read = [gate = gate] { return gate->read(); },
            .mainExecutor = executor,
            .clock = clock,
            .mountWatcher = mounts.factory(),
            .mountIDs = mounts.mountIDs(),
        });
    }
    // The gate opens first, since a held read would otherwise never finish. With the monitor gone,
    // settle runs the jobs that are pending and returns without waiting.
    ~MonitorFixture() {
        gate->setOpen(true);
        monitor.reset();
        settle();
    }

    // Runs the main thread until the check under way has ended.
    void settle() {
        for (;;) {
            executor->runPending();
            if (!monitor || !monitor->isChecking().value()) return;
            // A failed wait records a fatal failure and leaves settle, so a job that never arrives
            // cannot keep the loop going.
            ASSERT_TRUE(executor->waitForJob());
        }
    }
    // Reads the file itself, not the monitor's copy; a file that cannot be read counts as no
    // readings.
    std::vector<DriveHealthReading> stored() {
        return DriveHealthHistoryFile::read(tree.root()).value_or(std::vector<DriveHealthReading>{});
    }
};

TEST(DriveHealthMonitor, RecordsAlertsOnceAndSkipsDrivesThatReportNothing) {
    MonitorFixture f;
    const Date now = f.clock->now();
    f.monitor->check(true, now);
    // Still true because the result needs the executor, which has not run yet.
    EXPECT_TRUE(f.monitor->isChecking().value());
    f.settle();

    const std::vector<DriveHealthReading> expected{
        DriveHealthReading::capture("serial:AB 12-3", failingDisk().health, now)};
    EXPECT_EQ(f.monitor->history().value(), expected);
    EXPECT_EQ(f.stored(), expected);
    EXPECT_EQ(f.monitor->readings("serial:AB 12-3"), expected);
    EXPECT_TRUE(f.monitor->readings("Bridge|64000000000").empty());
    EXPECT_EQ(f.monitor->lastCheck(), now);
    EXPECT_FALSE(f.monitor->isChecking().value());
    EXPECT_EQ(f.notifier->calls(), (std::vector<std::string>{"permission", kFailingPost}));

    // Still failing, nothing new: nothing more is posted.
    f.monitor->check(true, now + 3'600);
    f.settle();
    EXPECT_EQ(f.notifier->calls().size(), 2u);
    EXPECT_EQ(f.monitor->history().value().size(), 1u);  // the same day's reading was replaced
}

TEST(DriveHealthMonitor, AChecksDuringAReadAndTooSoonReturnAtOnce) {
    MonitorFixture f;
    const Date start = f.clock->now();
    f.gate->setOpen(false);
    f.monitor->check(true, start);
    // Makes sure the read is under way before the next checks are tried.
    f.gate->waitForReads(1);
    f.monitor->check(true, start + 1);
    // 400 seconds is past the 300-second spacing tested below, so the running read is what turns
    // this check away.
    f.monitor->check(false, start + 400);
    EXPECT_TRUE(f.monitor->isChecking().value());
    EXPECT_EQ(f.monitor->lastCheck(), start);
    f.gate->setOpen(true);
    f.settle();
    EXPECT_EQ(f.gate->reads(), 1);

    // Spacing counts from the start of the last check: 299 seconds is refused and leaves lastCheck
    // alone, 300 is accepted.
    f.monitor->check(false, start + 299);
    EXPECT_EQ(f.monitor->lastCheck(), start);
    EXPECT_FALSE(f.monitor->isChecking().value());
    f.monitor->check(false, start + 300);
    EXPECT_EQ(f.monitor->lastCheck(), start + 300);
    f.settle();
    EXPECT_EQ(f.gate->reads(), 2);
}

TEST(DriveHealthMonitor, WithAlertsOffRecordsButNeitherAsksNorPosts) {
    MonitorFixture f;
    bool enabled = false;
    f.monitor->setAlertsEnabled([&] { return enabled; });
    f.monitor->check(true, f.clock->now());
    f.settle();
    EXPECT_EQ(f.stored().size(), 1u);
    EXPECT_TRUE(f.notifier->calls().empty());
}

TEST(DriveHealthMonitor, StartLoadsChecksThenChecksHourlyAndOnMounts) {
    MonitorFixture f;
    // The stored reading is the drive's previous one: it was failing already.
    const Date yesterday = f.clock->now() - 86'400;
    // Must be in place before start, which loads it. Being from another day, it is kept beside the
    // new reading, which makes two.
    f.tree.writeFile(DriveHealthHistoryFile::kFileName,
                     json::encodeTessik(std::vector{DriveHealthReading::capture("serial:AB 12-3", failingDisk().health, yesterday)}));
    f.monitor->start();
    f.monitor->start();
    EXPECT_EQ(f.mounts.watchers, 1);
    // The load is awaited first because settle returns at once when no check is under way.
    ASSERT_TRUE(f.executor->waitForJob());  // the load
    f.settle();
    f.settle();
    EXPECT_EQ(f.gate->reads(), 1);
    EXPECT_EQ(f.monitor->history().value().size(), 2u);
    EXPECT_TRUE(f.notifier->calls().empty());

    // The hourly wait must be registered before time moves, or the advance would not count towards
    // it.
    f.clock->waitForSleepers(1);
    f.clock->advance(3'599);
    EXPECT_EQ(f.executor->pendingCount(), 0u);
    f.clock->advance(1);
    ASSERT_TRUE(f.executor->waitForJob());
    f.executor->runPending();
    f.settle();
    EXPECT_EQ(f.gate->reads(), 2);
    f.clock->waitForSleepers(1);  // the next hour's wait

    f.mounts.unmount(2);
    EXPECT_FALSE(f.monitor->isChecking().value());
    // The clock has not moved since the hourly check, so a mount is not held to the 300-second
    // spacing; an unmount starts nothing.
    f.mounts.mount(7);
    EXPECT_TRUE(f.monitor->isChecking().value());
    f.settle();
    EXPECT_EQ(f.gate->reads(), 3);
}

TEST(DriveHealthMonitor, ResultsAfterTheMonitorIsGoneAreDropped) {
    MonitorFixture f;
    f.gate->setOpen(false);
    f.monitor->check(true, f.clock->now());
    f.gate->waitForReads(1);
    f.monitor.reset();
    f.gate->setOpen(true);
    // The orphaned read still posts its job; running it must neither write the file nor reach the
    // notifier.
    ASSERT_TRUE(f.executor->waitForJob());
    f.executor->runPending();
    EXPECT_FALSE(std::filesystem::exists(f.tree.path(DriveHealthHistoryFile::kFileName)));
    EXPECT_TRUE(f.notifier->calls().empty());
}

}  // namespace
}  // namespace dravik
