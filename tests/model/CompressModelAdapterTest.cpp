// The Compress page's host over the real central model.
#include <gtest/gtest.h>

#include "FixtureModel.h"
#include "model/CompressModelAdapter.h"

namespace dravik {
namespace {

using test::FixtureModel;

TEST(CompressModelAdapter, ReadsTheVolumeAndSettingsAsTheyAreAndTellsOfEachChange) {
    FixtureModel f;
    TessikModel& m = f.make();
    f.settle();
    auto clock = f.home.sharedClock();
    CompressModelAdapter host(f.modelPointer(), clock);
    int changes = 0;
    const Observation watching = host.observeChanges([&] { ++changes; });

    EXPECT_TRUE(host.startupVolumeSelected());
    EXPECT_TRUE(host.canChangeVolume());
    EXPECT_EQ(host.homeFolder(), m.startupHomeURL());
    EXPECT_EQ(host.now(), f.home.clock().now());

    // The exclusions are read when asked, not kept.
    m.settings().editPreferences([](AppPreferences& p) { p.excludedPaths = {"/home/ada/code"}; });
    EXPECT_EQ(host.excludedPaths(), std::vector<std::string>{"/home/ada/code"});
    EXPECT_GT(changes, 0);

    changes = 0;
    m.volume().selectVolume(FixtureModel::kDataID);
    EXPECT_FALSE(host.startupVolumeSelected());
    EXPECT_GT(changes, 0);

    // A plan under review keeps the volume: the page offers no switch then.
    changes = 0;
    m.review().setActivePlan(CleanupPlan{});
    EXPECT_FALSE(host.canChangeVolume());
    EXPECT_GT(changes, 0);
    m.review().setActivePlan(std::nullopt);
    EXPECT_TRUE(host.canChangeVolume());

    host.selectStartupVolume();
    EXPECT_TRUE(host.startupVolumeSelected());
    host.openFullDiskAccessSettings();
    EXPECT_EQ(f.workspace->opened(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"});
}

}  // namespace
}  // namespace dravik
