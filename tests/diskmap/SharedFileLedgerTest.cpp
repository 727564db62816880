#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskmap/SharedFileLedger.h"

namespace dravik {
namespace {

NativeDirectoryEntry entry(std::uint64_t inode, std::int64_t allocated, std::uint32_t links,
                           std::uint64_t cloneID = 0, std::uint32_t clones = 0) {
    NativeDirectoryEntry e;
    e.objectType = DirectoryObjectType::regular;
    e.deviceID = 7;
    e.fileID = inode;
    e.allocatedSize = allocated;
    e.hasAllocatedSize = true;
    e.linkCount = links;
    e.cloneID = cloneID;
    e.cloneReferenceCount = clones;
    return e;
}

struct Placement {
    const char* branch;
    NativeDirectoryEntry entry;
};

TEST(SharedFileLedgerTest, ExternallySharedBytesTable) {
    const auto twoLinks = entry(1, 8192, 2);
    const auto threeLinks = entry(2, 8192, 3);
    const auto tenBytes = entry(3, 10, 3);
    const auto clone = [](std::uint64_t inode) { return entry(inode, 12288, 1, 99, 3); };
    struct Case {
        const char* name;
        std::vector<Placement> notes;
        std::int64_t a;
        std::int64_t b;
    };
    const Case cases[] = {
        {"two links, both in A", {{"A", twoLinks}, {"A", twoLinks}}, 0, 0},
        {"two links, one in A and one in B", {{"A", twoLinks}, {"B", twoLinks}}, 4096, 4096},
        // The third link lies in a folder the scan skips.
        {"three links, two in A", {{"A", threeLinks}, {"A", threeLinks}}, 2 * 2730, 0},
        {"10 bytes over three links, one in B", {{"A", tenBytes}, {"A", tenBytes}, {"B", tenBytes}}, 6, 3},
        {"three clones in A", {{"A", clone(10)}, {"A", clone(11)}, {"A", clone(12)}}, 0, 0},
        {"three clones, one in B", {{"A", clone(10)}, {"A", clone(11)}, {"B", clone(12)}}, 2 * 4096, 4096},
        {"no file id", {{"A", entry(0, 8192, 2)}}, 0, 0},
    };
    for (const auto& c : cases) {
        SharedFileLedger ledger;
        for (const auto& placement : c.notes) ledger.note(placement.entry, placement.branch);
        EXPECT_EQ(ledger.externallySharedBytes("A"), c.a) << c.name;
        EXPECT_EQ(ledger.externallySharedBytes("B"), c.b) << c.name;
    }
}

TEST(SharedFileLedgerTest, ASettledBranchKeepsItsAnswer) {
    SharedFileLedger ledger;
    const auto shared = entry(1, 8192, 2);
    ledger.note(shared, "A");
    EXPECT_EQ(ledger.externallySharedBytes("A"), 4096);
    // More notes for another branch (and even a stray one for A) change nothing.
    ledger.note(shared, "B");
    ledger.note(std::vector<SharedFileLedger::Note>{SharedFileLedger::Note::of(shared)}, "A");
    EXPECT_EQ(ledger.externallySharedBytes("A"), 4096);
    EXPECT_EQ(ledger.externallySharedBytes("B"), 4096);
    EXPECT_EQ(ledger.externallySharedBytes("never noted"), 0);
}

TEST(SharedFileLedgerTest, BatchedNotesCountLikeSingleOnes) {
    const std::vector<NativeDirectoryEntry> entries{entry(1, 8192, 2), entry(1, 8192, 2), entry(2, 12288, 3)};
    SharedFileLedger single, batched;
    std::vector<SharedFileLedger::Note> notes;
    for (const auto& e : entries) {
        single.note(e, "A");
        notes.push_back(SharedFileLedger::Note::of(e));
    }
    batched.note(notes, "A");
    EXPECT_EQ(single.externallySharedBytes("A"), 4096);
    EXPECT_EQ(batched.externallySharedBytes("A"), 4096);
}

}  // namespace
}  // namespace dravik
