/*
 * Tests the locks taken on Cargo profiles against real outside processes. The flock tool plays
 * both sides: it holds a lock as a running build would, and it probes whether a lock taken here
 * keeps others out. Each test makes its profiles first, then asks for a hold and compares the busy
 * names with the locks returned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MissingTool.h"
#include "CargoTargetFixture.h"
#include "OutsidePrograms.h"
#include "devtools/CargoBuildLock.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::CargoTarget;

// flock(1) holding a profile's ".cargo-lock" plays a Cargo build in progress.
class CargoBuildLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_flock = test::findOnPath("flock");
        if (m_flock.empty()) DRAVIK_SKIP_MISSING_TOOL() << "flock(1) is not installed";
        target.profile("debug");
        target.profile("release");
        target.tree().writeFile(CargoTarget::rel("debug/.cargo-lock"), "");
        target.tree().writeFile(CargoTarget::rel("release/.cargo-lock"), "");
    }
    // Runs even when SetUp skipped or no holder was started; m_holder is then still -1.
    void TearDown() override { test::killGroup(m_holder); }

    // Starts a holder of `profile`'s lock and waits until it has it.
    void holdElsewhere(const std::string& profile) {
        // The file appears once the command runs, which flock allows only after it has the lock,
        // so waiting for it avoids a race with the holder's start.
        const std::string ready = target.tree().path("ready");
        m_holder = test::spawnGroup({m_flock, target.path(profile + "/.cargo-lock"), "-c",
                                     "echo > \"$READY\"; exec sleep 60"},
                                    {"READY=" + ready});
        ASSERT_GT(m_holder, 0);
        // Waits at most about 10 seconds, 1000 rounds of 10 ms, so a holder that never gets the
        // lock fails the test instead of hanging it.
        for (int i = 0; i < 1000 && !pathExistsNoFollow(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(pathExistsNoFollow(ready));
    }
    // Whether another process could take the lock right now.
    bool freeForOthers(const std::string& profile) {
        // With -n flock fails at once instead of waiting, and a lock it does get is dropped as
        // soon as true exits.
        return test::run({m_flock, "-n", target.path(profile + "/.cargo-lock"), "true"}) == 0;
    }

    CargoTarget target;

private:
    std::string m_flock;
    pid_t m_holder = -1;
};

TEST_F(CargoBuildLockTest, ABuildingProfileIsBusyAndTheOthersAreLockedAgainstCargo) {
    holdElsewhere("debug");
    auto held = CargoBuildLock::hold({"debug", "release"}, target.path());
    EXPECT_EQ(held.busy, std::set<std::string>{"debug"});
    // The busy profile gets no entry in locks, so the single one is for release.
    ASSERT_EQ(held.locks.size(), 1u);
    EXPECT_GE(held.locks[0].descriptor, 0);
    // An empty optional means busy; a profile without a usable lock file gives a lock with
    // descriptor -1 instead.
    EXPECT_FALSE(CargoBuildLock::forProfile(target.path("debug")).has_value());

    EXPECT_FALSE(freeForOthers("release"));
    held.locks[0].release();
    EXPECT_EQ(held.locks[0].descriptor, -1);
    EXPECT_TRUE(freeForOthers("release"));

    // A lock dropped without release is let go as well.
    {
        auto lock = CargoBuildLock::forProfile(target.path("release"));
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(freeForOthers("release"));
    }
    EXPECT_TRUE(freeForOthers("release"));
}

TEST_F(CargoBuildLockTest, ProfilesWithoutARegularLockFileAreNotBusy) {
    const auto& t = target.tree();
    target.profile("nolock");
    target.profile("fifo");
    t.makeFifo(CargoTarget::rel("fifo/.cargo-lock"));  // must not hang
    target.profile("linked");
    t.symlink("../debug/.cargo-lock", CargoTarget::rel("linked/.cargo-lock"));
    auto held = CargoBuildLock::hold({"nolock", "fifo", "linked", "missing"}, target.path());
    EXPECT_TRUE(held.busy.empty());
    // Each of the four gets an entry, even the profile folder that does not exist, but none holds
    // a descriptor.
    ASSERT_EQ(held.locks.size(), 4u);
    for (const auto& lock : held.locks) EXPECT_EQ(lock.descriptor, -1);
    EXPECT_TRUE(freeForOthers("debug"));  // the link was not followed to it
}

TEST_F(CargoBuildLockTest, AProfileNameThatLeavesTheTargetIsTreatedAsBusy) {
    // A name with a parent step and an absolute one are refused and reported as busy, while the
    // plain debug beside them is still locked.
    auto held = CargoBuildLock::hold({"../target/debug", "/abs", "debug"}, target.path());
    EXPECT_EQ(held.busy, (std::set<std::string>{"../target/debug", "/abs"}));
    ASSERT_EQ(held.locks.size(), 1u);
    EXPECT_GE(held.locks[0].descriptor, 0);
}

}  // namespace
}  // namespace dravik
