/*
 * Checks that each review intent's title converts back to that intent, and that the intents divide
 * the scan categories without gap or overlap.
 */
#include <gtest/gtest.h>

#include "screens/clean/ReviewIntent.h"

namespace dravik {
namespace {

TEST(ReviewIntent, TitlesAreRawValuesAndEveryCategoryBelongsToExactlyOneIntent) {
    for (ReviewIntent intent : kAllReviewIntents) EXPECT_EQ(ReviewIntents::fromRaw(ReviewIntents::title(intent)), intent);
    EXPECT_EQ(ReviewIntents::fromRaw("app caches & logs"), std::nullopt);
    // Text that is no title gives nullopt, not a default intent.
    EXPECT_EQ(ReviewIntents::fromRaw(""), std::nullopt);
    for (ScanCategory category : kAllScanCategories) {
        // Counts each listing: 0 is a forgotten category, 2 one listed twice.
        int owners = 0;
        for (ReviewIntent intent : kAllReviewIntents)
            for (ScanCategory c : ReviewIntents::categories(intent))
                if (c == category) {
                    ++owners;
                    EXPECT_EQ(ReviewIntents::of(category), intent);
                }
        EXPECT_EQ(owners, 1) << displayTitle(category);
    }
}

}  // namespace
}  // namespace dravik
