/*
 * Checks that a ProtectedSpacePart is stored as JSON with its area as the case name and its bytes
 * as a number, and reads back equal.
 */
#include <gtest/gtest.h>

#include "core/json/JsonCoding.h"
#include "devtools/ProtectedSpacePart.h"

namespace dravik {
namespace {

TEST(ProtectedSpacePart, StoresTheAreaByItsCaseName) {
    const ProtectedSpacePart part{ProtectedSpaceArea::fileEvents, 1234};
    const Json stored = json::encode(part);
    EXPECT_EQ(stored, Json::parse(R"({"area":"fileEvents","bytes":1234})"));
    EXPECT_EQ(json::decodeText<ProtectedSpacePart>(stored.dump()), part);

    EXPECT_EQ(json::enumFromRaw<ProtectedSpaceArea>("systemLibrary"), ProtectedSpaceArea::systemLibrary);
    EXPECT_FALSE(json::enumFromRaw<ProtectedSpaceArea>("other"));
    // Names must match in exact case, and a missing bytes field is an error, not zero.
    EXPECT_THROW(json::decodeText<ProtectedSpacePart>(R"({"area":"Spotlight","bytes":1})"), json::DecodeError);
    EXPECT_THROW(json::decodeText<ProtectedSpacePart>(R"({"area":"spotlight"})"), json::DecodeError);
}

}  // namespace
}  // namespace dravik
