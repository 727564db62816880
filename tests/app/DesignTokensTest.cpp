/*
 * Checks that accentDeep and accent resolve to the same colour in dark appearance.
 */
#include <gtest/gtest.h>

#include "app/design/TXColor.h"

namespace dravik {
namespace {

TEST(TXColorTest, Placeholder) { EXPECT_EQ(resolve(TXColor::accentDeep, Appearance::dark), resolve(TXColor::accent, Appearance::dark)); }

}  // namespace
}  // namespace dravik
