// The central model over the real partitioning model: its busy state, the
// conversion phase it reads, a change of its own for each action or phase
// change, and the partitioning notices as its own notice.
#include <gtest/gtest.h>

#include "partitioning/PartitioningModelFixture.h"
#include "FixtureModel.h"
#include "model/PartitioningModelStatus.h"

namespace dravik::test {
namespace {

TEST(ModelPartitioning, TheCentralModelFollowsActionsAndTheConversion) {
    FixtureModel f;
    PartitioningFixture p;
    p.main = f.executor;
    auto partitioning = p.make();
    f.dependencies.partitioning = std::make_shared<PartitioningModelStatus>(partitioning);
    TessikModel& m = f.make();
    f.settle();
    p.refresh({disk("disk4", {partition("disk4s2", PartitionFormat::exfat, "Photos")})});
    EXPECT_FALSE(m.partitioning().isBusy());

    // An action: busy while it runs, a change at its start and its end, its notice.
    const auto before = m.settings().changes().value();
    p.actions->gate.close();
    const DiskSegment photos = partition("disk4s2", PartitionFormat::exfat, "Photos");
    partitioning->perform(PartitionAction::Rename{photos, "Trips"});
    EXPECT_TRUE(m.partitioning().isBusy());
    p.actions->gate.open();
    p.settle();
    f.settle();
    EXPECT_FALSE(m.partitioning().isBusy());
    EXPECT_GE(m.settings().changes().value(), before + 2);
    EXPECT_EQ(*m.navigation().notice(), PartitionAction(PartitionAction::Rename{photos, "Trips"}).doneNotice());

    // A conversion: running with its fraction, then paused with its reason.
    p.engine->checkScript = [](const auto&, const auto&) { return ConversionCheck{}; };
    partitioning->checkConversion(photos, NewPartitionFormat::apfs);
    p.settle();
    Gate gate(false);
    p.engine->runScript = [&](ConversionJob, const auto&, const auto&, const auto& progress) -> ConversionJob {
        progress(ConversionProgress{ConversionStep::copy, 0.25, {}});
        gate.pass();
        throw GrowError("The copy failed");
    };
    partitioning->startConversion(std::nullopt);
    ASSERT_TRUE(gate.waitForWaiting(1));
    f.executor->runPending();
    EXPECT_TRUE(m.partitioning().isBusy());
    EXPECT_EQ(m.partitioning().conversionPhase(),
              (ConversionPhase{ConversionPhase::State::running, 0.25, std::nullopt}));
    gate.open();
    p.settle();
    EXPECT_FALSE(m.partitioning().isBusy());
    EXPECT_EQ(m.partitioning().conversionPhase(),
              (ConversionPhase{ConversionPhase::State::paused, std::nullopt, "The copy failed"}));
}

}  // namespace
}  // namespace dravik::test
