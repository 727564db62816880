/*
 * Checks that a request to make room is brought within limits, stored in the model and followed by
 * a change of section, in that order. An observer on the section notes the stored goal at the
 * moment of the change, which a look afterwards could not prove.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FixtureModel.h"
#include "model/StoragePagesModelAdapter.h"

namespace dravik {
namespace {

TEST(StoragePagesModelAdapter, MakeRoomAsksForTheClampedGoalThenOpensMakeRoom) {
    test::FixtureModel fixture;
    TessikModel& model = fixture.make();
    fixture.settle();
    StoragePagesModelAdapter pages(model);

    // The section is set last: whoever follows it finds the goal in place.
    std::vector<std::optional<std::int64_t>> targetsWhenOpened;
    const auto subscription = model.navigation().section().observe([&](AppSection section) {
        if (section == AppSection::makeRoom) targetsWhenOpened.push_back(model.scan().requestedMakeRoomTargetBytes().value());
    });
    struct Case {
        std::int64_t goal;
        std::int64_t requested;
    };
    // Goals are held between 1 GB and 250 GB: 400 MB and -1 both become 1 GB, 300 GB becomes 250
    // GB, and 5 GB passes unchanged.
    for (const Case& c : {Case{400'000'000, 1'000'000'000}, Case{300'000'000'000, 250'000'000'000},
                          Case{5'000'000'000, 5'000'000'000}, Case{-1, 1'000'000'000}}) {
        model.navigation().setSection(AppSection::overview);
        pages.makeRoom(c.goal);
        EXPECT_EQ(model.scan().requestedMakeRoomTargetBytes().value(), c.requested) << c.goal;
        EXPECT_EQ(model.navigation().section().value(), AppSection::makeRoom);
        ASSERT_FALSE(targetsWhenOpened.empty());
        EXPECT_EQ(targetsWhenOpened.back(), c.requested) << c.goal;
    }
    EXPECT_EQ(pages.diskRunway(), model.storage().diskRunway());
}

}  // namespace
}  // namespace dravik
