/*
 * Checks selections at the level of single JSON keys, the split between their hash and their
 * equality, and the totals an analysis derives from its copies. The helpers build small valid
 * values, and each test changes one part of them to see which result moves. Decoding failures are
 * judged by the key path that the error carries, so a decoder that fails at the wrong place does
 * not pass.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/CandidateSelection.h"
#include "core/json/JsonCoding.h"
#include "devtools/CargoBuildFolder.h"

namespace dravik {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The default date is a whole second, because a copy with a fractional date would not equal itself
// after a JSON round trip.
BuildCopy copy(const std::string& key, const std::string& crate, std::int64_t bytes = 10, double modified = 1.5e9) {
    return BuildCopy{key, "debug", crate, {{key + "/lib.rlib", {7, 8}, Date::since1970(modified), bytes, 1}}};
}

CandidateSelection selection(std::optional<std::vector<BuildCopy>> copies) {
    return CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 2, std::move(copies)};
}

std::size_t hashOf(const CandidateSelection& s) { return std::hash<CandidateSelection>()(s); }

TEST(CandidateSelection, AbsentAndEmptyCopiesStayApartThroughJson) {
    const CandidateSelection absent = selection(std::nullopt);
    const CandidateSelection empty = selection(std::vector<BuildCopy>{});

    // Parsing the text again lets the test ask for single keys, whatever spacing or layout the
    // encoder uses.
    Json a = Json::parse(json::encodeTessik(absent));
    EXPECT_FALSE(a.contains("copies"));
    EXPECT_EQ(a["rule"], "old-build-copies");
    EXPECT_EQ(json::decodeText<CandidateSelection>(a.dump()), absent);

    Json e = Json::parse(json::encodeTessik(empty));
    EXPECT_EQ(e["copies"], Json::array());
    EXPECT_EQ(json::decodeText<CandidateSelection>(e.dump()), empty);

    EXPECT_NE(absent, empty);
    EXPECT_NE(hashOf(absent), hashOf(empty));
    // An explicit null reads as an absent list, not as an empty one.
    EXPECT_EQ(json::decodeText<CandidateSelection>(R"({"rule":"old-build-copies","keptCrates":2,"copies":null})"),
              absent);
}

TEST(CandidateSelection, HashTakesCountAndFirstKeyOnlyWhileEqualityTakesEverything) {
    const auto first = copy("debug/aaaa", "serde");
    const CandidateSelection one = selection(std::vector{first, copy("debug/bbbb", "tokio")});
    // Same count of two and same first key debug/aaaa; the second copies differ, which equality
    // sees and the hash does not.
    const CandidateSelection other = selection(std::vector{first, copy("debug/cccc", "rand")});
    EXPECT_NE(one, other);
    EXPECT_EQ(hashOf(one), hashOf(other));

    EXPECT_EQ(hashOf(one), hashOf(selection(std::vector{first, copy("debug/bbbb", "tokio")})));
    // First the count changes from two to one, then the first key changes while the count stays
    // two; each must move the hash.
    EXPECT_NE(hashOf(one), hashOf(selection(std::vector{first})));
    EXPECT_NE(hashOf(one), hashOf(selection(std::vector{copy("debug/zzzz", "serde"), first})));
    CandidateSelection morekept = one;
    morekept.keptCrates = 3;
    EXPECT_NE(one, morekept);
    EXPECT_NE(hashOf(one), hashOf(morekept));

    // Copies compare entry by entry, every field.
    auto changed = first;
    changed.entries[0].files = 2;
    EXPECT_NE(first, changed);
    // A copy's own hash does take in its entries, unlike the hash of a selection that holds the
    // copy.
    EXPECT_NE(std::hash<BuildCopy>()(first), std::hash<BuildCopy>()(changed));
}

TEST(CandidateSelection, EntriesKeepWholeSecondDatesAndEveryKeyIsRequired) {
    const CandidateSelection s = selection(std::vector{copy("debug/aaaa", "serde", 4096, 1797333635.75)});
    auto back = json::decodeText<CandidateSelection>(json::encodeTessik(s));
    // The date went in as 1797333635.75, so comparing the decoded selection with s as a whole
    // would fail.
    EXPECT_EQ(back.copies->at(0).entries.at(0).modified, Date::since1970(1797333635));
    EXPECT_EQ(back.copies->at(0).entries.at(0).identity, (FileSystemIdentity{7, 8}));

    const Json good = Json::parse(json::encodeTessik(s));
    // One way to break a valid document, with the path the decoder must report, array indexes
    // included.
    struct Case {
        const char* name;
        void (*damage)(Json&);
        const char* keyPath;
    };
    const Case cases[] = {
        {"another rule", [](Json& j) { j["rule"] = "old-build-copy"; }, "rule"},
        {"no rule", [](Json& j) { j.erase("rule"); }, "rule"},
        {"no keptCrates", [](Json& j) { j.erase("keptCrates"); }, "keptCrates"},
        {"copy without entries", [](Json& j) { j["copies"][0].erase("entries"); }, "copies[0].entries"},
        {"copy without crate", [](Json& j) { j["copies"][0].erase("crate"); }, "copies[0].crate"},
        {"entry without files", [](Json& j) { j["copies"][0]["entries"][0].erase("files"); },
         "copies[0].entries[0].files"},
        {"entry with a fractional byte count", [](Json& j) { j["copies"][0]["entries"][0]["bytes"] = 1.5; },
         "copies[0].entries[0].bytes"},
        {"entry identity with a negative inode",
         [](Json& j) { j["copies"][0]["entries"][0]["identity"]["fileID"] = -8; },
         "copies[0].entries[0].identity.fileID"},
        {"entry without modified", [](Json& j) { j["copies"][0]["entries"][0].erase("modified"); },
         "copies[0].entries[0].modified"},
    };
    for (const auto& c : cases) {
        // Each case starts from an undamaged document, so the damage of one case cannot hide that
        // of the next.
        Json j = good;
        c.damage(j);
        try {
            json::decodeText<CandidateSelection>(j.dump());
            // Reached when decoding did not throw; the failure is recorded and the remaining cases
            // still run.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), c.keyPath) << c.name;
        }
    }
}

TEST(CargoBuildFolderAnalysis, SumsSaturateAndCratesCountDistinctProfilePairs) {
    CargoBuildFolder::Analysis analysis;
    // Adding 5 and 1 to the largest 64-bit value would overflow, so the sum has to stop at kMax.
    analysis.copies = {copy("debug/a", "serde", kMax), copy("debug/b", "serde", 5), copy("debug/c", "tokio", 1)};
    analysis.copies[2].profile = "release";
    EXPECT_EQ(analysis.oldBytes(), kMax);
    EXPECT_EQ(analysis.oldFiles(), 3);
    // The two serde copies in debug are one pair and tokio in release is the other, hence two.
    EXPECT_EQ(analysis.oldCrates(), 2);
    analysis.copies.push_back(copy("release/d", "serde"));
    // The helper puts each copy in debug whatever its key says, so the profile is set by hand;
    // serde in release is then a third pair.
    analysis.copies.back().profile = "release";
    EXPECT_EQ(analysis.oldCrates(), 3);
    EXPECT_EQ(CargoBuildFolder::Analysis{}.oldBytes(), 0);
}

}  // namespace
}  // namespace dravik
