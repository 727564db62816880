/*
 * Pins down how a SharedFileLedger charges bytes to a branch when a file's links or clones are
 * spread over several branches. Entries are noted under a branch name, singly or in batches, and
 * the ledger is then asked for that branch's externally shared bytes. A file counts only while
 * some of its links or clones lie outside the branch, and then each one noted there adds the file
 * size divided by the link or clone count. Asking settles a branch, so its notes have to come
 * first; the last test asks from six threads at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "diskmap/SharedFileLedger.h"

namespace dravik {
namespace {

// The device is the same for every entry, so the inode alone tells files apart. With the clone
// arguments left at zero, hard links are the one reason for sharing.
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
    // Each clone has its own inode and a single link; just the clone ID 99 ties the three
    // together, at 12288 / 3 = 4096 bytes each.
    const auto clone = [](std::uint64_t inode) { return entry(inode, 12288, 1, 99, 3); };
    struct Case {
        const char* name;
        std::vector<Placement> notes;
        std::int64_t a;
        std::int64_t b;
    };
    // Shares are rounded down before they are multiplied: 8192 / 3 gives 2730, so two links make
    // 5460, not 5461. Of the 10 bytes, A gets 6, B gets 3 and one is charged to neither.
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
    // Counted afresh, A would now hold both links and drop to 0, so the 4096 below proves that its
    // first answer is kept.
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
    // File 1 has both links in A and adds nothing; file 2 has one of its three there and adds
    // 12288 / 3.
    EXPECT_EQ(single.externallySharedBytes("A"), 4096);
    EXPECT_EQ(batched.externallySharedBytes("A"), 4096);
}

// Workers settle the branches they finish while the progress thread asks
// for the same ones: every branch settles once, to the answer one thread
// alone gets.
TEST(SharedFileLedgerTest, BranchesSettleAtOnceOnSeveralThreads) {
    constexpr int kBranches = 40;
    constexpr int kThreads = 6;
    SharedFileLedger ledger(kThreads), alone;
    for (int b = 0; b < kBranches; ++b) {
        const std::string branch = "B" + std::to_string(b);
        const auto previous = static_cast<std::uint64_t>((b + kBranches - 1) % kBranches);
        std::vector<NativeDirectoryEntry> entries;
        // The + 1 below keeps inodes off 0, which stands for no file id and would add nothing.
        for (std::uint64_t file = 0; file < 25; ++file) {
            // One link here and one in the next branch, one link here and
            // one in the previous, and both links here.
            entries.push_back(entry(1000 * static_cast<std::uint64_t>(b) + file + 1, 8192, 2));
            entries.push_back(entry(1000 * previous + file + 1, 8192, 2));
            entries.push_back(entry(1000000 + 1000 * static_cast<std::uint64_t>(b) + file, 8192, 2));
            entries.push_back(entries.back());
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The slot argument stays below the count given to the constructor. The two notes of a
            // file doubled in this branch are neighbours, so they land in different slots and must
            // still be counted together.
            ledger.note(std::vector<SharedFileLedger::Note>{SharedFileLedger::Note::of(entries[i])}, branch,
                        i % kThreads);
            alone.note(entries[i], branch);
        }
    }
    std::map<std::string, std::int64_t> expected;
    for (int b = 0; b < kBranches; ++b) {
        const std::string branch = "B" + std::to_string(b);
        expected[branch] = alone.externallySharedBytes(branch);
    }
    std::vector<std::map<std::string, std::int64_t>> answers(kThreads);
    {
        // The jthreads join when this vector leaves its scope, so the answers are complete before
        // they are read. Each thread writes to its own map in a vector that no longer grows, which
        // needs no lock.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kBranches; ++i) {
                    // Each thread walks the branches with its own stride: thread 0 visits all 40,
                    // thread 1 the 20 odd ones, twice each. First and repeated questions thus mix
                    // across threads.
                    const std::string branch = "B" + std::to_string((i * (t + 1) + t) % kBranches);
                    answers[static_cast<std::size_t>(t)][branch] = ledger.externallySharedBytes(branch);
                }
            });
    }
    // B0 shares 25 files with the next branch and 25 with the previous one; its 25 doubled files
    // add nothing.
    EXPECT_EQ(expected.begin()->second, 50 * 4096);
    for (int t = 0; t < kThreads; ++t)
        for (const auto& [branch, bytes] : answers[static_cast<std::size_t>(t)])
            EXPECT_EQ(bytes, expected[branch]) << branch << " on thread " << t;
    for (const auto& [branch, bytes] : expected) EXPECT_EQ(ledger.externallySharedBytes(branch), bytes) << branch;
}

}  // namespace
}  // namespace dravik
