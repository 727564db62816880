#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FinderOrder.h"

namespace dravik {
namespace {

TEST(FinderOrder, SortsLikeTheFileManager) {
    // Each name sorts before the next.
    const std::vector<std::string> sorted{"a", "B", "c", "file2", "File10", "item 9", "Item 10", "x100", "Ωmega"};
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            const int c = localizedStandardCompare(sorted[i], sorted[k]);
            if (i < k) {
                EXPECT_LT(c, 0) << sorted[i] << " / " << sorted[k];
            } else if (i == k) {
                EXPECT_EQ(c, 0);
            } else {
                EXPECT_GT(c, 0) << sorted[i] << " / " << sorted[k];
            }
        }
    }
    // Differing only in case: still a fixed, antisymmetric order.
    EXPECT_NE(localizedStandardCompare("Readme", "readme"), 0);
    EXPECT_EQ(localizedStandardCompare("Readme", "readme") < 0, localizedStandardCompare("readme", "Readme") > 0);
    // Invalid UTF-8 compares without failing.
    EXPECT_NE(localizedStandardCompare("a\xff", "a\xfe"), 0);
}

}  // namespace
}  // namespace dravik
