/*
 * Tests folder reading at two levels. Hand-built getdents64 records go to the decoder to show
 * which damage it refuses, and a real folder is read through open, readBatch and parseEntry. In
 * that loop the caller advances by each record's length, which is why a wrong length must be
 * rejected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempTree.h"
#include "platform/DirectoryHandle.h"
#include "platform/DirectorySource.h"

namespace dravik {
namespace {

// One getdents64 record: inode, offset, length, type, name + NUL, padded.
std::vector<char> record(const std::string& name, std::uint16_t length) {
    // The zero fill supplies the NUL after the name: "name" in 24 bytes takes bytes 19 to 22 and
    // leaves byte 23 as the end. The length must be at least 19, because the type is written at
    // byte 18 unconditionally.
    std::vector<char> r(length, 0);
    std::uint64_t inode = 7;
    std::memcpy(r.data(), &inode, 8);
    std::memcpy(r.data() + 16, &length, 2);
    r[18] = 8;  // DT_REG
    std::memcpy(r.data() + 19, name.data(), std::min<std::size_t>(name.size(), length > 19 ? length - 19 : 0));
    return r;
}

TEST(DirectoryBatch, DecodesRecordsAndRefusesDamagedOnes) {
    auto good = record("name", 24);
    DirectoryHandle::Entry entry{};
    std::size_t length = 0;
    ASSERT_TRUE(DirectoryHandle::entryAt(good.data(), good.size(), 0, entry, length));
    EXPECT_EQ(entry.name, "name");
    EXPECT_EQ(entry.inode, 7u);
    EXPECT_EQ(entry.typeHint, FileType::regular);
    EXPECT_EQ(length, 24u);

    auto zeroLength = record("name", 24);
    // A length of 0 would keep a caller that adds it to its offset on the same record for ever.
    zeroLength[16] = zeroLength[17] = 0;
    auto pastTheEnd = record("name", 24);
    std::uint16_t tooLong = 64;
    std::memcpy(pastTheEnd.data() + 16, &tooLong, 2);
    auto emptyName = record("", 24);
    auto unterminated = record("abcde", 24);  // fills the record to its last byte
    for (const auto* damaged : {&zeroLength, &pastTheEnd, &emptyName, &unterminated})
        EXPECT_FALSE(DirectoryHandle::entryAt(damaged->data(), damaged->size(), 0, entry, length));
    // Ten bytes end before the length field at byte 16, so the decoder must check the size before
    // it reads the header.
    EXPECT_FALSE(DirectoryHandle::entryAt(good.data(), 10, 0, entry, length));  // a cut header
    // Offset 30 lies beyond the 24 bytes; an unsigned "size minus offset" would wrap to a huge
    // number, so the offset has to be compared first.
    EXPECT_FALSE(DirectoryHandle::entryAt(good.data(), good.size(), 30, entry, length));
}

TEST(DirectoryBatch, SourceReadsARealFolderInBatches) {
    test::TempTree tree;
    for (int i = 0; i < 20; ++i) tree.writeFile("d/f" + std::to_string(i), "x");
    int error = 0;
    auto directory = DirectorySource::system().open(tree.path("d"), &error);
    ASSERT_TRUE(directory);
    // In getdents64 form the 22 entries, dot names included, take 24 bytes each, 528 in all, which
    // is more than twice this buffer.
    std::vector<char> buffer(256);  // small: several batches
    int names = 0;
    for (;;) {
        long filled = directory->readBatch(buffer.data(), buffer.size(), &error);
        ASSERT_GE(filled, 0);
        // Zero marks the end of the folder, while a negative count is an error and has already
        // failed the assertion above.
        if (filled == 0) break;
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(filled);) {
            DirectoryEntryRecord r;
            ASSERT_TRUE(directory->parseEntry(buffer.data(), static_cast<std::size_t>(filled), offset, r));
            offset += r.length;
            if (r.name == "." || r.name == "..") continue;
            ++names;
            EXPECT_EQ(r.objectType, DirectoryObjectType::regular);
            EXPECT_TRUE(r.hasAllocatedSize);
            EXPECT_EQ(r.linkCount, 1u);
            EXPECT_EQ(r.mountStatus, 0u);
        }
    }
    EXPECT_EQ(names, 20);
    auto listed = DirectorySource::system().listNames(tree.path("d"), &error);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 20u);
    EXPECT_FALSE(DirectorySource::system().listNames(tree.path("d/f1"), &error));
}

}  // namespace
}  // namespace dravik
