#include <gtest/gtest.h>

#include <memory>

#include "FixtureModel.h"
#include "ManualClock.h"
#include "app/ModelCleanupQuitting.h"

namespace dravik {
namespace {

TEST(ModelCleanupQuitting, AnIdleModelGivesTheQuitNothingToWaitFor) {
    test::FixtureModel fixture;
    TessikModel& model = fixture.make();
    fixture.settle();
    ModelCleanupQuitting quitting(fixture.executor, std::make_shared<test::ManualClock>());

    EXPECT_EQ(quitting.stopCleanupBeforeQuitting(model), nullptr);
    EXPECT_TRUE(model.isQuitting());
}

}  // namespace
}  // namespace dravik
