// The central model over the real compression model: its savings, and a
// change of its own for each new value.
#include <gtest/gtest.h>

#include "EmulatedDecmpfsStore.h"
#include "FixtureModel.h"
#include "InMemoryUserDefaults.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "compression/CompressionModel.h"
#include "core/json/JsonCoding.h"
#include "model/CompressionModelStatus.h"

namespace dravik::test {
namespace {

// Seeds the in-memory defaults with a finished estimate, builds the real compression model on them
// and gives it to the central model through its status adapter. The figure read first is the
// stored one; a new measurement then replaces it. The central model's change counter is read on
// both sides of that run, so the test covers the published changes as well as the figures.
TEST(CompressionModelStatus, TheCentralModelFollowsTheCompressionSavings) {
    TempTree tree;
    const std::string home = tree.makeDir("home");
    const std::string folder = tree.makeDir("home/.nvm/versions/node/20");
    EmulatedDecmpfsStore store(tree.root());
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    CompressionEstimate saved;
    saved.startedAt = Date::now() - 60;
    saved.finishedAt = Date::now() - 30;
    CompressionEstimateItem item;
    item.folder = {folder, "Node \u00B7 20", CompressionLocationKind::toolchains};
    item.savedBytes = 5'000'000;
    item.finished = true;
    saved.items = {item};
    // Stored before the compression model is created, so the first figure comes from the defaults
    // and not from a measurement.
    defaults->setData(std::string(CompressionDefaultsKey::estimate), json::encodeStandard(saved));

    FixtureModel f;
    CompressionModel::Dependencies d;
    d.roots.home = home;
    d.defaults = defaults;
    d.openAppPaths = [] { return std::vector<std::string>{}; };
    d.fullDiskAccess = [] { return std::optional<bool>(); };
    d.executor = f.executor;
    d.clock = std::make_shared<ManualClock>(Date::now());
    d.environment = {.store = &store, .codec = &CompressionCodec::standard(), .algorithm = std::nullopt, .workers = 2};
    auto compression = CompressionModel::create(std::move(d));
    f.dependencies.compression = std::make_shared<CompressionModelStatus>(compression);
    TessikModel& m = f.make();
    f.settle();
    EXPECT_EQ(m.compression().completedSavings(), 5'000'000);

    // Read after settling, so changes made at start-up are not counted.
    const auto before = m.settings().changes().value();
    compression->start({});  // the folder is measured again, and holds nothing to save
    // The phase is tested between running the queued work and waiting for more, because once the
    // model is idle no further job need arrive.
    for (;;) {
        f.executor->runPending();
        if (compression->phase().value() == CompressionPhase::idle) break;
        ASSERT_TRUE(f.executor->waitForJob());
    }
    compression->tasks().waitUntilIdle();
    f.settle();
    EXPECT_EQ(m.compression().completedSavings(), 0);
    EXPECT_EQ(m.settings().changes().value(), before + 2);  // absent while it ran, then 0
}

}  // namespace
}  // namespace dravik::test
