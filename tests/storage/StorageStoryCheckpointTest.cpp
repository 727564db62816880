/*
 * Pins down how a storage checkpoint is built, named and stored, and how a disk map's tree is cut
 * down to the folder digest a checkpoint can hold. Samples are encoded with json::encodeTessik and
 * read back with json::decodeText; the tests then compare whole values, or edit the parsed JSON to
 * see what decoding refuses. The expected keys, enum spellings and id shapes are those of stored
 * records, so changing one also affects records already written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StoryFixtures.h"
#include "core/json/JsonCoding.h"
#include "storage/StorageFolderSize.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {
namespace {

using test::kGB;
using test::kStoryStart;

// Fills the optional fields that test::point leaves unset. The categories are given out of order
// on purpose, so the encoding test can tell sorting from copying.
StorageStoryCheckpoint everyField() {
    StorageStoryCheckpoint c({
        .id = "map:vol-A:42:13:full:1800000000250",
        .capturedAt = kStoryStart,
        .volumeID = "vol-A",
        .source = StorageStorySource::diskMap,
        .storage = {1'000 * kGB, 400 * kGB},
        .scanStatus = ScanStatus::partial,
        .includedCategories = {ScanCategory::developer, ScanCategory::caches, ScanCategory::trash},
        .reviewableBytes = 7 * kGB,
        .safeBytes = 3 * kGB,
        .accessLevel = DiskMapAccessLevel::limited,
        .scannerRevision = 13,
        .mappedBytes = 550 * kGB,
        .domains = {{StorageDomain::media, 300 * kGB}, {StorageDomain::unmapped, 50 * kGB}},
        .overviewKinds = std::map<std::string, std::int64_t>{{"system", 50 * kGB}, {"personalFiles", 550 * kGB}},
        .folders = test::folder("/Users", 550 * kGB, {test::folder("/Users/ann", 500 * kGB)}),
    });
    // A present false must be written out, unlike an unset optional, which is dropped from the
    // text.
    c.foldersSaved = false;
    return c;
}

TEST(StorageStoryCheckpoint, RoundTripsWithEveryOptionalAbsentOrPresent) {
    const StorageStoryCheckpoint cases[] = {test::point("reading:vol-A:1800000000", 0, 600 * kGB), everyField()};
    for (const auto& original : cases) {
        const std::string text = json::encodeTessik(original);
        EXPECT_EQ(json::decodeText<StorageStoryCheckpoint>(text), original) << text;
    }

    // Absent optionals are left out; the required collections stay, empty.
    const Json bare = json::parse(json::encodeTessik(cases[0]));
    // The whole key list is compared, so an unset optional that starts to be written, even as
    // null, fails here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : bare.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"capturedAt", "domains", "id", "includedCategories", "source", "storage",
                                              "volumeID"}));
    // Dates are stored as UTC text: 1'800'000'000 seconds after 1970 is this moment.
    EXPECT_EQ(bare["capturedAt"], "2027-01-15T08:00:00Z");
    // Used bytes are not stored. The fixture turns 600 GB used of 1,000 GB into 400 GB available.
    EXPECT_EQ(bare["storage"], Json::parse(R"({"available": 400000000000, "total": 1000000000000})"));

    // Categories in category order, so a rewritten file stays the same.
    const Json full = json::parse(json::encodeTessik(cases[1]));
    // Given as developer, caches, trash; the expected order is neither that nor alphabetical.
    EXPECT_EQ(full["includedCategories"], Json::parse(R"(["caches", "trash", "developer"])"));
    EXPECT_EQ(full["overviewKinds"]["personalFiles"], 550 * kGB);
    EXPECT_EQ(full["foldersSaved"], false);
}

TEST(StorageStoryCheckpoint, DecodingFailsTheRecordOnAMissingKeyOrAnUnknownValue) {
    const Json valid = json::parse(json::encodeTessik(everyField()));
    // Without this check, a sample that never decoded would make each case below pass for the
    // wrong reason.
    ASSERT_NO_THROW(json::decodeText<StorageStoryCheckpoint>(valid.dump()));

    using Change = std::function<void(Json&)>;
    // Each case makes one defect in a valid record. "partial" is a real scan status but no access
    // level, so a value is checked against its own field's enum. A mistyped mappedBytes fails
    // although the field is optional: only absence is accepted. The folder defects sit in a child,
    // so decoding has to check below the root.
    const std::pair<const char*, Change> cases[] = {
        {"no id", [](Json& j) { j.erase("id"); }},
        {"no capturedAt", [](Json& j) { j.erase("capturedAt"); }},
        {"no volumeID", [](Json& j) { j.erase("volumeID"); }},
        {"no source", [](Json& j) { j.erase("source"); }},
        {"no storage", [](Json& j) { j.erase("storage"); }},
        {"no available", [](Json& j) { j["storage"].erase("available"); }},
        {"no includedCategories", [](Json& j) { j.erase("includedCategories"); }},
        {"no domains", [](Json& j) { j.erase("domains"); }},
        {"unknown source", [](Json& j) { j["source"] = "photoLibrary"; }},
        {"unknown scan status", [](Json& j) { j["scanStatus"] = "done"; }},
        {"unknown category", [](Json& j) { j["includedCategories"].push_back("photos"); }},
        {"unknown access level", [](Json& j) { j["accessLevel"] = "partial"; }},
        {"unknown domain", [](Json& j) { j["domains"][0]["domain"] = "cloud"; }},
        {"domain without bytes", [](Json& j) { j["domains"][0].erase("bytes"); }},
        {"bytes as text", [](Json& j) { j["mappedBytes"] = "550"; }},
        {"negative folder bytes", [](Json& j) { j["folders"]["children"][0]["bytes"] = -1; }},
        {"folder without children", [](Json& j) { j["folders"]["children"][0].erase("children"); }},
    };
    for (const auto& [name, change] : cases) {
        // A fresh copy for each case keeps the defects from piling up.
        Json broken = valid;
        change(broken);
        EXPECT_THROW(json::decodeText<StorageStoryCheckpoint>(broken.dump()), json::DecodeError) << name;
    }
}

TEST(StorageStoryCheckpoint, OnlyTheConstructorSortsDomains) {
    const std::vector<StorageDomainTotal> given = {{StorageDomain::media, 1},
                                                   {StorageDomain::applications, 2},
                                                   {StorageDomain::media, 3},
                                                   {StorageDomain::applicationData, 4}};
    // The constructor orders the entries by domain. The two media entries are neither merged nor
    // swapped: 1 still comes before 3.
    const StorageStoryCheckpoint made({.id = "m", .source = StorageStorySource::diskMap, .domains = given});
    EXPECT_EQ(made.domains, (std::vector<StorageDomainTotal>{{StorageDomain::applicationData, 4},
                                                              {StorageDomain::applications, 2},
                                                              {StorageDomain::media, 1},
                                                              {StorageDomain::media, 3}}));
    EXPECT_FALSE(made.foldersSaved.has_value());

    // Assigning the member directly bypasses the constructor's sort. The unsorted list must
    // survive the round trip, so decoding may not sort either, or a record would read back
    // different from what was written.
    StorageStoryCheckpoint stored = made;
    stored.domains = given;
    EXPECT_EQ(json::decodeText<StorageStoryCheckpoint>(json::encodeTessik(stored)).domains, given);
}

TEST(StorageStoryCheckpoint, IdsAreBuiltFromTheObservation) {
    // Parsed from lower case, while the id is written in upper case, so the spelling of the input
    // does not matter.
    const auto scan = Uuid::parse("0d15c0de-f1a1-4e00-8000-00000000abcd");
    ASSERT_TRUE(scan);
    EXPECT_EQ(StorageStoryCheckpoint::scanID(*scan), "scan:0D15C0DE-F1A1-4E00-8000-00000000ABCD");

    // The largest event id shows that the number is printed as unsigned; through a signed type it
    // would come out as -1.
    const std::uint64_t eventID = std::numeric_limits<std::uint64_t>::max();
    const auto mapAt = [&](Date at) {
        return StorageStoryCheckpoint::mapID("vol-A", eventID, 13, DiskMapAccessLevel::full, at);
    };
    // Milliseconds are cut off, not rounded: 0.2501 s gives 250. The extra tenth of a millisecond
    // keeps the time clear of the edge, where a double's rounding could tip it either way.
    EXPECT_EQ(mapAt(kStoryStart + 0.2501), "map:vol-A:18446744073709551615:13:full:1800000000250");
    // Two maps within one millisecond are one observation.
    EXPECT_EQ(mapAt(kStoryStart + 0.2501), mapAt(kStoryStart + 0.2509));
    EXPECT_NE(mapAt(kStoryStart + 0.2501), mapAt(kStoryStart + 0.2511));
    EXPECT_EQ(StorageStoryCheckpoint::mapID("v", 0, 2, DiskMapAccessLevel::unknown, Date::since1970(-1.5)),
              "map:v:0:2:unknown:-1500");
    // Half a millisecond before 1970 is cut toward zero and gives 0; rounding down would give -1.
    EXPECT_EQ(StorageStoryCheckpoint::mapID("v", 0, 2, DiskMapAccessLevel::limited, Date::since1970(-0.0005)),
              "map:v:0:2:limited:0");

    // Whole seconds, toward zero on both sides of 1970.
    EXPECT_EQ(StorageStoryCheckpoint::readingID("vol-A", kStoryStart + 0.9), "reading:vol-A:1800000000");
    // -59.9 becomes -59, where rounding down would give -60.
    EXPECT_EQ(StorageStoryCheckpoint::readingID("vol-A", Date::since1970(-59.9)), "reading:vol-A:-59");

    // The reading takes total, then available: 1,000 GB less 250 GB leaves 750 GB used. The id
    // drops the half second, but capturedAt keeps it.
    const auto reading =
        StorageStoryCheckpoint::capacityReading({kStoryStart + 7.5, "vol-A", 1'000 * kGB, 250 * kGB});
    EXPECT_EQ(reading, test::point("reading:vol-A:1800000007", 7.5, 750 * kGB));
}

// A map node; a name is the last piece of the path unless given.
DiskMapNode node(std::string id, std::int64_t size, std::vector<DiskMapNode> children = {}, std::string name = "") {
    // Without a slash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole id becomes
    // the name. Name and path are worked out before the return moves id away.
    const auto slash = id.find_last_of('/');
    if (name.empty()) name = id.substr(slash + 1);
    std::string path = id.starts_with("usage://") ? id.substr(8) : id;
    return DiskMapNode{std::move(id), std::move(name), std::move(path), size, nullptr, std::move(children)};
}

TEST(StorageStoryCheckpoint, FolderDigestKeepsLargeFoldersAndHiddenPartsOnly) {
    // The minimum is inclusive: ann, at exactly 50 MB, stays, while bob, one byte short, goes and
    // takes its large enough child along.
    constexpr std::int64_t kMin = 50'000'000;
    const DiskMapNode root = node(
        "disk://root", -5,
        {
            node("usage:///Users", 900 * kGB,
                 {
                     node("usage:///Users/ann", kMin, {node("usage:///Users/ann/big", kMin)}),
                     node("usage:///Users/bob", kMin - 1, {node("usage:///Users/bob/inner", kMin)}),
                     node("usage:///Users/.other", 8 * kGB, {}, "Other folders"),
                     node("usage:///Users/cache/.other", 8 * kGB, {}, ".other"),
                 }),
            node("usage:///Root files", 500 * kGB),
            node("disk://available", 400 * kGB),
            node("disk://trash", 40 * kGB),
            node("disk://hidden/volume/VM", 20 * kGB, {node("disk://hidden/volume/VM/swap", kMin)}),
        });

    // Size alone does not keep a node: root files, available space, trash and the "Other folders"
    // entry are far above the minimum and still dropped. The .other below /Users/cache, which
    // carries its own name, stays.
    const StorageFolderSize digest = StorageFolderSize::digest(root, kMin);
    // Derives name and path through node(), so the expected entries follow the same id rules as
    // the input tree.
    const auto leaf = [](const char* id, std::int64_t bytes, std::vector<StorageFolderSize> children = {}) {
        const DiskMapNode n = node(id, bytes);
        return StorageFolderSize{n.id, n.name, n.path, bytes, std::move(children)};
    };
    StorageFolderSize cacheOther = leaf("usage:///Users/cache/.other", 8 * kGB);
    cacheOther.name = ".other";
    // The root is kept whatever its size, with its -5 bytes raised to 0.
    const StorageFolderSize expected{
        "disk://root",
        "root",
        "disk://root",
        0,
        {
            leaf("usage:///Users", 900 * kGB,
                 {leaf("usage:///Users/ann", kMin, {leaf("usage:///Users/ann/big", kMin)}), cacheOther}),
            leaf("disk://hidden/volume/VM", 20 * kGB, {leaf("disk://hidden/volume/VM/swap", kMin)}),
        }};
    EXPECT_EQ(digest, expected);

    // The digest is what the archive stores; it reads back the same.
    EXPECT_EQ(json::decodeText<StorageFolderSize>(json::encodeCompact(digest)), digest);
}

}  // namespace
}  // namespace dravik
