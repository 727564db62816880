/*
 * Checks the small records that scans store and pass around. The JSON tests encode a value, decode
 * it again and compare, then remove a required key to see decoding fail. The other tests cover
 * enum texts, the worker count and per-thread binding of the scan pace, equality and hashing of
 * branches, and building a change set from paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/json/JsonCoding.h"
#include "diskmap/DiskChangeSet.h"
#include "core/DiskMapAccessLevel.h"
#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/DiskMapSnapshotProvenance.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {
namespace {

// Leaves the optional fields unset, so the JSON test can begin with a record whose optional keys
// must be absent.
DiskMapBranchProgress sampleProgress() {
    DiskMapBranchProgress p;
    p.node.id = "usage:///Users/me/Downloads";
    p.node.name = "Downloads";
    p.node.path = "/Users/me/Downloads";
    p.node.size = 4096;
    p.attemptFinished = true;
    p.readFailureCount = 2;
    return p;
}

TEST(DiskMapBranchProgressJson, OptionalKeysAreLeftOutAndRoundTrip) {
    DiskMapBranchProgress bare = sampleProgress();
    const Json stored = json::parse(json::encodeCompact(bare));
    for (const char* key : {"externallySharedBytes", "rootIdentity", "vanishedReadCount"})
        EXPECT_FALSE(stored.contains(key)) << key;
    EXPECT_EQ(json::decodeText<DiskMapBranchProgress>(json::encodeCompact(bare)), bare);

    DiskMapBranchProgress full = bare;
    full.externallySharedBytes = 8192;
    // The largest unsigned 64-bit number and a negative one: a decoder that went through a double
    // or a signed type would not return both exactly.
    full.rootIdentity = DiskMapFolderIdentity{18446744073709551615ULL, -5};
    full.vanishedReadCount = 1;
    EXPECT_EQ(json::decodeText<DiskMapBranchProgress>(json::encodeCompact(full)), full);

    Json missing = json::parse(json::encodeCompact(bare));
    // A required key must raise an error when missing, not quietly become false.
    missing.erase("attemptFinished");
    EXPECT_THROW(json::decodeText<DiskMapBranchProgress>(missing.dump()), json::DecodeError);
}

// Converts each text to its value and back, so a misspelt raw string fails in one direction or the
// other. A capital first letter must not match.
TEST(ScanRecordEnums, RawStringsAreCaseSensitive) {
    for (const char* raw : {"cachedPreview", "livePartial", "partialResult", "validated"}) {
        auto value = json::enumFromRaw<DiskMapSnapshotProvenance>(raw);
        ASSERT_TRUE(value) << raw;
        EXPECT_EQ(rawValue(*value), raw);
    }
    for (const char* raw : {"unknown", "limited", "full"}) {
        auto value = json::enumFromRaw<DiskMapAccessLevel>(raw);
        ASSERT_TRUE(value) << raw;
        EXPECT_EQ(rawValue(*value), raw);
    }
    EXPECT_FALSE(json::enumFromRaw<DiskMapAccessLevel>("Full"));
    EXPECT_FALSE(json::enumFromRaw<DiskMapSnapshotProvenance>("Validated"));
}

TEST(DiskScanPaceTest, BackgroundWorkersFollowTheProcessorCount) {
    // The expected count is half the processors, held between 4 and 6: 6 processors would give 3
    // and are raised to 4, 10 give 5, and 64 would give 32 and are cut to 6.
    const std::pair<std::size_t, int> cases[] = {{1, 4}, {6, 4}, {8, 4}, {10, 5}, {12, 6}, {16, 6}, {64, 6}};
    for (auto [processors, workers] : cases) EXPECT_EQ(DiskScanPace::backgroundWorkers(processors), workers);
    EXPECT_EQ(DiskScanPace::foreground(), (DiskScanPace{8, DiskScanQualityOfService::userInitiated}));
    EXPECT_EQ(DiskScanPace::background().qos, DiskScanQualityOfService::utility);
}

TEST(DiskScanPaceTest, CurrentIsBoundPerThread) {
    // With nothing bound, a thread runs at the background pace.
    EXPECT_EQ(DiskScanPace::current(), DiskScanPace::background());
    {
        DiskScanPaceBinding outer(DiskScanPace::foreground());
        EXPECT_EQ(DiskScanPace::current(), DiskScanPace::foreground());
        DiskScanPace seenElsewhere;
        // A new thread does not inherit the binding of the thread that started it. Joining first
        // makes it safe to read `seenElsewhere` on the next line.
        std::thread([&] { seenElsewhere = DiskScanPace::current(); }).join();
        EXPECT_EQ(seenElsewhere, DiskScanPace::background());
        {
            // Bindings nest: the end of each scope restores the pace that was bound before it, so
            // they must end in reverse order, as locals in scopes do.
            DiskScanPaceBinding inner(DiskScanPace{2, DiskScanQualityOfService::utility});
            EXPECT_EQ(DiskScanPace::current().workers, 2);
        }
        EXPECT_EQ(DiskScanPace::current(), DiskScanPace::foreground());
    }
    EXPECT_EQ(DiskScanPace::current(), DiskScanPace::background());
}

TEST(BranchJson, GroupKeysOnlyWhenPresent) {
    NativeDiskUsageScanner::Branch root{"Applications", "/Applications", std::nullopt, std::nullopt, 3};
    NativeDiskUsageScanner::Branch piece{"Downloads/Projects", "/Users/me/Downloads/Projects", "Users", "/Users", 1};
    const Json stored = json::parse(json::encodeCompact(root));
    EXPECT_FALSE(stored.contains("groupName"));
    EXPECT_FALSE(stored.contains("groupPath"));
    EXPECT_EQ(json::decodeText<NativeDiskUsageScanner::Branch>(stored.dump()), root);
    EXPECT_EQ(json::decodeText<NativeDiskUsageScanner::Branch>(json::encodeCompact(piece)), piece);
    // The group keys may be absent, as the round trip of `root` shows, so it is the missing depth
    // that must be refused.
    EXPECT_THROW(json::decodeText<NativeDiskUsageScanner::Branch>(R"({"name":"a","path":"/a"})"), json::DecodeError);
}

TEST(BranchJson, EqualAndHashedOverEveryField) {
    using Branch = NativeDiskUsageScanner::Branch;
    const std::hash<Branch> hash;
    // The reference value; each entry in the table below differs from it in exactly one field.
    const Branch piece{"Downloads/Projects", "/Users/me/Downloads/Projects", "Users", "/Users", 1};
    // The same value from texts built elsewhere.
    const std::string users = std::string("/") + "Users";
    const Branch same{std::string("Downloads") + "/Projects", users + "/me/Downloads/Projects", users.substr(1), users,
                      1};
    EXPECT_EQ(piece, same);
    EXPECT_EQ(hash(piece), hash(same));

    // Works on a copy, so `piece` stays as it was for every comparison.
    auto changed = [&](auto change) {
        Branch b = piece;
        change(b);
        return b;
    };
    const std::pair<const char*, Branch> others[] = {
        {"name", changed([](Branch& b) { b.name = "Downloads/Project"; })},
        {"path", changed([](Branch& b) { b.path = "/Users/me/Downloads/projects"; })},
        {"group name", changed([](Branch& b) { b.groupName = "Library"; })},
        {"group path", changed([](Branch& b) { b.groupPath = "/Library"; })},
        {"depth", changed([](Branch& b) { b.detailDepth = 2; })},
        {"no group name", changed([](Branch& b) { b.groupName.reset(); })},
        {"no group path", changed([](Branch& b) { b.groupPath.reset(); })},
        {"an empty group name", changed([](Branch& b) { b.groupName = ""; })},
    };
    for (const auto& [field, other] : others) {
        EXPECT_NE(piece, other) << field;
        // Hashes of unequal values may collide in general, but for these samples they must differ,
        // so a hash that ignores a field is caught. A new Branch field needs an entry in the
        // table, or leaving it out of the hash goes unnoticed.
        EXPECT_NE(hash(piece), hash(other)) << field;
    }
    // An absent group differs from an empty one.
    Branch absent = piece, empty = piece;
    absent.groupName.reset();
    empty.groupName = "";
    EXPECT_NE(absent, empty);
    EXPECT_NE(hash(absent), hash(empty));
}

TEST(DiskChangeSetTest, FromPathsAreSubtrees) {
    // The paths go into `subtrees` alone; `folders` is a separate set and has to stay empty.
    DiskChangeSet set = DiskChangeSet::subtreesOf({"/a", "/b/c"});
    EXPECT_TRUE(set.folders.empty());
    EXPECT_EQ(set.subtrees, (std::set<std::string>{"/a", "/b/c"}));
}

}  // namespace
}  // namespace dravik
