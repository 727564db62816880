/*
 * Pins the stored JSON text and the hash of candidate selections and the build copies inside them.
 * Values are encoded, compared as text or decoded again, and then compared with the original, so
 * the round trips lean on equality. Other checks set equality against hashValue to show that
 * unequal selections may share a hash.
 */
#include <gtest/gtest.h>

#include "core/CandidateSelection.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

BuildCopy copy(const std::string& hash, Date modified = Date::sinceReferenceDate(700'000'000)) {
    return BuildCopy{"debug/" + hash, "debug", "serde",
                     {BuildCopy::Entry{"debug/deps/libserde-" + hash + ".rlib", {2049, 77}, modified, 8192, 1}}};
}

TEST(CandidateSelection, AbsentAndEmptyCopiesStayApartThroughJSONEqualityAndHash) {
    const CandidateSelection absent{CandidateSelection::Rule::oldBuildCopies, 3, std::nullopt};
    const CandidateSelection empty{CandidateSelection::Rule::oldBuildCopies, 3, std::vector<BuildCopy>{}};

    const std::string absentText = json::encodeCompact(absent);
    // Object keys come out in alphabetical order without spaces, and an absent list leaves no key,
    // which makes comparing the whole text possible.
    EXPECT_EQ(absentText, R"({"keptCrates":3,"rule":"old-build-copies"})");
    EXPECT_EQ(json::decodeText<CandidateSelection>(absentText), absent);
    const std::string emptyText = json::encodeCompact(empty);
    EXPECT_EQ(emptyText, R"({"copies":[],"keptCrates":3,"rule":"old-build-copies"})");
    EXPECT_EQ(json::decodeText<CandidateSelection>(emptyText), empty);
    EXPECT_NE(absent, empty);
    EXPECT_NE(hashValue(absent), hashValue(empty));

    // The first text names an unknown rule and the second lacks keptCrates; both must throw
    // instead of falling back to a default.
    EXPECT_THROW(json::decodeText<CandidateSelection>(R"({"rule":"all","keptCrates":3})"), json::DecodeError);
    EXPECT_THROW(json::decodeText<CandidateSelection>(R"({"rule":"old-build-copies"})"), json::DecodeError);
}

TEST(CandidateSelection, LaterCopiesDoNotEnterTheHash) {
    const std::vector<BuildCopy> a = {copy("0000000000000001"), copy("0000000000000002")};
    std::vector<BuildCopy> b = a;
    // Both lists still hold two copies with the same first one, so equality changes but the hash
    // does not.
    b[1].crate = "other";
    const CandidateSelection x{CandidateSelection::Rule::oldBuildCopies, 1, a};
    const CandidateSelection y{CandidateSelection::Rule::oldBuildCopies, 1, b};
    EXPECT_NE(x, y);
    EXPECT_EQ(hashValue(x), hashValue(y));
    EXPECT_EQ(hashValue(x), hashValue(CandidateSelection{x}));
}

TEST(BuildCopy, RoundTripsThroughTheSharedEncoderToWholeSeconds) {
    const BuildCopy whole = copy("0123456789abcdef", Date::sinceReferenceDate(700'000'000));
    EXPECT_EQ(json::decodeText<BuildCopy>(json::encodeTessik(whole)), whole);
    // The fraction is dropped: 700000000.75 comes back as 700000000, so the date is checked alone,
    // not the whole copy.
    const BuildCopy fraction = copy("0123456789abcdef", Date::sinceReferenceDate(700'000'000.75));
    EXPECT_EQ(json::decodeText<BuildCopy>(json::encodeTessik(fraction)).entries[0].modified,
              Date::sinceReferenceDate(700'000'000));
    EXPECT_THROW(json::decodeText<BuildCopy>(R"({"key":"k","profile":"debug","crate":"c"})"), json::DecodeError);
}

}  // namespace
}  // namespace dravik
