/*
 * Checks a set that remembers, per file system, which folder handles changed and at which event
 * id, within a fixed number of bytes. record() stores the newest id of a handle, and
 * changedSince() returns the handles with a later id. When the budget overflows, a file system's
 * handles are dropped and replaced by one mark that everything changed up to that id. The tests
 * feed ids in rising order and query on both sides of a boundary id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PendingFolderSet.h"

namespace dravik {
namespace {

// Handles as long as ext4's (type and 8 bytes) or btrfs's (type and 20).
std::string handle(int n, std::size_t length = 12) {
    // The number goes into the first four bytes, lowest first, and the rest stay zero, so
    // different numbers give different handles of equal length. The length must be at least sizeof
    // n.
    std::string h(length, '\0');
    for (std::size_t i = 0; i < sizeof n; ++i) h[i] = static_cast<char>(n >> (8 * i));
    return h;
}

std::vector<std::string> sorted(std::vector<std::string> handles) {
    std::sort(handles.begin(), handles.end());
    return handles;
}

using Handles = std::vector<std::string>;

TEST(PendingFolderSet, KeepsEachFolderOnceWithItsNewestChange) {
    PendingFolderSet set(1 << 20);
    std::uint64_t id = 100;
    // These get ids 101 to 5100, handle 2 gets 5101, handle 1 again 5102 and file system 2 gets
    // 5103. Asking since 5101 therefore finds handle 1 alone.
    for (int i = 0; i < 5000; ++i) set.record(1, handle(1), ++id);  // a busy folder
    set.record(1, handle(2), ++id);
    const std::uint64_t two = id;
    set.record(1, handle(1), ++id);
    set.record(2, handle(1), ++id);  // the same handle on another file system

    EXPECT_EQ(set.folderCount(), 3u);
    EXPECT_EQ(sorted(set.changedSince(1, 100).handles), sorted({handle(1), handle(2)}));
    EXPECT_EQ(set.changedSince(1, two).handles, Handles{handle(1)}) << "only what changed after the id";
    EXPECT_TRUE(set.changedSince(1, id).handles.empty());
    EXPECT_EQ(set.changedSince(2, 100).handles, Handles{handle(1)});
    EXPECT_FALSE(set.changedSince(1, 100).everywhere);
    EXPECT_TRUE(set.changedSince(3, 0).handles.empty()) << "a file system never seen";
}

TEST(PendingFolderSet, PastItsBudgetTheFullestFileSystemChangedEverywhere) {
    for (const std::size_t length : {std::size_t{12}, std::size_t{24}}) {
        SCOPED_TRACE(length);
        // The budget of three folders of file system 1 and one of 2.
        PendingFolderSet measure(1 << 20);
        for (int i = 1; i <= 3; ++i) measure.record(1, handle(i, length), i);
        measure.record(2, handle(1, length), 4);
        // Taking the budget from a filled set keeps the test independent of how many bytes the set
        // counts per folder.
        PendingFolderSet set(measure.bytes());
        for (int i = 1; i <= 3; ++i) set.record(1, handle(i, length), i);
        set.record(2, handle(1, length), 4);
        EXPECT_EQ(set.folderCount(), 4u);

        // File system 1 holds three folders against two, so it gives its up at id 5: asking since
        // 4 answers everywhere, asking since 5 does not.
        set.record(2, handle(2, length), 5);  // one too many: file system 1 holds the most
        EXPECT_LE(set.bytes(), set.maxBytes());
        EXPECT_TRUE(set.changedSince(1, 4).everywhere) << "replays from before the overflow read it all";
        EXPECT_FALSE(set.changedSince(1, 5).everywhere);
        EXPECT_EQ(sorted(set.changedSince(2, 0).handles), sorted({handle(1, length), handle(2, length)}))
            << "the other file system keeps its folders";

        set.record(1, handle(9, length), 6);
        EXPECT_EQ(set.changedSince(1, 5).handles, Handles{handle(9, length)}) << "recording goes on after it";

        // A file system that alone fills the budget lets itself go.
        for (int i = 10; i < 20; ++i) set.record(2, handle(i, length), 10 + i);
        EXPECT_LE(set.bytes(), set.maxBytes());
        // The loop used ids 20 to 29, so this holds only if the last collapse came after id 20.
        EXPECT_TRUE(set.changedSince(2, 20).everywhere);
    }
    PendingFolderSet none(1);
    none.record(1, handle(1), 7);
    EXPECT_EQ(none.folderCount(), 0u);
    EXPECT_TRUE(none.changedSince(1, 6).everywhere) << "no room at all: every change is one everywhere";
    EXPECT_FALSE(none.changedSince(1, 7).everywhere);
}

}  // namespace
}  // namespace dravik
