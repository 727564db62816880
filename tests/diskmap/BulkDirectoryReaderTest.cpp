/*
 * Checks that NativeBulkDirectoryReader delivers each entry of a folder once and with usable
 * sizes, whether the batches work, fail midway or hold doubtful records. The first group scripts a
 * FakeDirectorySource: batches, a plain listing, single stats and the errors of each. That makes
 * the fallback from batch to listing and from record to stat repeatable, and its log shows which
 * paths were looked at again. The second group reads real folders in a TempTree, with FaultFs
 * injecting errors or logging calls. Cases that need other rights or mounts run through helpers
 * and report an exit code.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FakeDirectorySource.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "platform/VolumeInfo.h"

namespace dravik {
namespace {

using test::FakeDirectorySource;

// Keeps the order of delivery and any duplicates, which byName() would hide.
std::vector<std::string> names(const std::vector<NativeDirectoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Equal names collapse into the last entry, so the size of the map alone does not rule out
// duplicates. Looking up a missing name with [] adds a default entry, so sizes are checked before
// the lookups.
std::map<std::string, NativeDirectoryEntry> byName(const std::vector<NativeDirectoryEntry>& entries) {
    std::map<std::string, NativeDirectoryEntry> out;
    for (const auto& e : entries) out[e.name] = e;
    return out;
}

int statsOf(const FakeDirectorySource& source, const std::string& path) {
    int n = 0;
    // The comparison counts as 0 or 1. Paths must match in full, folder included.
    for (const auto& s : source.stats()) n += s == path;
    return n;
}

TEST(NativeDirectoryEntryTest, AttributedSizeTable) {
    struct Case {
        std::int64_t allocated;
        std::uint32_t links;
        std::uint64_t fileID;
        std::uint32_t clones;
        std::uint64_t cloneID;
        std::int64_t expected;
    };
    // A size is split among hard links and clones: 12288 over 3 links is 4096, and over 2 links
    // and 2 clones it is 3072. A count is ignored while its id is 0, as in the second and fifth
    // rows. A negative size gives 0, and 10 over 3 rounds down to 3. In the last row the divisor,
    // 4294967295 squared, is larger than the size and no longer fits a signed 64-bit number. The
    // quotient would be 0, but a file that takes up space still counts as 1.
    const Case cases[] = {
        {12288, 3, 7, 0, 0, 4096}, {12288, 3, 0, 0, 0, 12288}, {12288, 1, 7, 2, 9, 6144},
        {12288, 2, 7, 2, 9, 3072}, {12288, 1, 7, 2, 0, 12288}, {-5, 1, 7, 0, 0, 0},
        {10, 3, 7, 0, 0, 3},       {std::numeric_limits<std::int64_t>::max(), 4294967295u, 1, 4294967295u, 1, 1},
    };
    for (const auto& c : cases) {
        NativeDirectoryEntry e;
        e.allocatedSize = c.allocated;
        e.linkCount = c.links;
        e.fileID = c.fileID;
        e.cloneReferenceCount = c.clones;
        e.cloneID = c.cloneID;
        EXPECT_EQ(e.attributedSize(), c.expected) << c.allocated << " " << c.links << " " << c.clones;
    }
}

TEST(BulkReaderOnFake, FailureAfterTheFirstBatchDeliversEveryNameOnce) {
    FakeDirectorySource source;
    FakeDirectorySource::Folder folder;
    folder.batches = {{FakeDirectorySource::file("a", 4096, 1), FakeDirectorySource::file("b", 4096, 2)},
                      {FakeDirectorySource::file("c", 4096, 3), FakeDirectorySource::file("d", 4096, 4)}};
    // Batches count from 0, so a and b arrive in bulk and the second batch fails.
    folder.failAtBatch = 1;
    folder.listedOnly = {FakeDirectorySource::file("e", 8192, 5)};
    // The listing starts over and names a and b again. The reader has to skip those, which leaves
    // e, c and d in the listing's order after the two already delivered.
    folder.listing = std::vector<std::string>{"e", "b", "c", "a", "d", "gone"};  // "gone" vanished before its stat
    source.add("/d", folder);

    NativeBulkDirectoryReader reader(source);
    auto entries = reader.readAllEntries("/d");
    ASSERT_TRUE(entries);
    EXPECT_EQ(names(*entries), (std::vector<std::string>{"a", "b", "e", "c", "d"}));
    for (const auto& e : *entries) {
        // Entries from the listing carry no clone data or entry count. The file records set up
        // here have none either, so the check holds for all five.
        EXPECT_EQ(e.cloneID, 0u);
        EXPECT_FALSE(e.entryCount);
    }
}

TEST(BulkReaderOnFake, FirstBatchRejectedUsesTheListingWithMountStatusFromDevices) {
    FakeDirectorySource source;
    FakeDirectorySource::Folder folder;
    auto mounted = FakeDirectorySource::folder("mnt", 9, /*device=*/77);
    // Only the bulk record knows this count. Its absence from the result below shows that the
    // entry was rebuilt from a stat and not taken from the rejected batch.
    mounted.bulk.entryCount = 3;
    folder.batches = {{FakeDirectorySource::file("a", 4096, 1), mounted}};
    folder.failAtBatch = 0;
    source.add("/d", folder);
    NativeBulkDirectoryReader reader(source);
    auto entries = reader.readAllEntries("/d");
    ASSERT_TRUE(entries);
    auto m = byName(*entries);
    EXPECT_EQ(m.size(), 2u);
    // A plain stat does not say whether a folder is a mount point. The reader infers it from the
    // device: 77 differs from the device of the parent folder, while the file a shares it.
    EXPECT_EQ(m["mnt"].mountStatus, 1u);
    EXPECT_FALSE(m["mnt"].entryCount);
    EXPECT_EQ(m["a"].mountStatus, 0u);
    EXPECT_TRUE(m["a"].hasAllocatedSize);
}

TEST(BulkReaderOnFake, DoubtfulAnswersAreReadAgain) {
    FakeDirectorySource source;
    FakeDirectorySource::Folder folder;
    auto empty = FakeDirectorySource::file("empty", 0, 1);  // bulk says 0 blocks; the stat agrees
    auto noBlocks = FakeDirectorySource::file("noblocks", 8192, 2);
    // Each of these records lacks one thing the reader depends on: a size, a clean status, or a
    // device. The size of 8192 is still in the record, but the flag says not to use it.
    noBlocks.bulk.hasAllocatedSize = false;
    auto failed = FakeDirectorySource::file("failed", 4096, 3);
    failed.bulk.error = EIO;
    auto noDevice = FakeDirectorySource::file("nodevice", 4096, 4);
    noDevice.bulk.deviceID = 0;
    auto cloned = FakeDirectorySource::file("cloned", 8192, 5);
    cloned.bulk.cloneID = 77;
    cloned.bulk.cloneReferenceCount = 2;
    auto gone = FakeDirectorySource::file("gone", 4096, 6);
    gone.bulk.error = ENOENT;  // vanished: skipped without a second look
    auto vanishing = FakeDirectorySource::file("vanishing", 0, 7);
    vanishing.status.reset();  // gone by the time it is looked at again
    folder.batches = {{empty, noBlocks, failed, noDevice, cloned, gone, vanishing}};
    source.add("/d", folder);

    NativeBulkDirectoryReader reader(source);
    auto entries = reader.readAllEntries("/d");
    ASSERT_TRUE(entries);
    auto m = byName(*entries);
    EXPECT_EQ(names(*entries), (std::vector<std::string>{"empty", "noblocks", "failed", "nodevice", "cloned"}));
    EXPECT_EQ(m["empty"].allocatedSize, 0);
    EXPECT_TRUE(m["empty"].hasAllocatedSize);
    EXPECT_EQ(m["noblocks"].allocatedSize, 8192);
    EXPECT_EQ(m["failed"].entryError, 0u);
    EXPECT_EQ(m["nodevice"].deviceID, FakeDirectorySource::kDevice);
    // 8192 shared by two clones is 4096, so the clone data from the bulk record survived. No stat
    // was needed for it, as the count of 0 below confirms.
    EXPECT_EQ(m["cloned"].attributedSize(), 4096);
    for (const char* again : {"/d/empty", "/d/noblocks", "/d/failed", "/d/nodevice", "/d/vanishing"})
        EXPECT_EQ(statsOf(source, again), 1) << again;
    EXPECT_EQ(statsOf(source, "/d/cloned"), 0);
    EXPECT_EQ(statsOf(source, "/d/gone"), 0);

    // A source whose records are full stats: an empty file is final.
    source.setBulkSizesAreFinal(true);
    const auto before = source.stats().size();
    ASSERT_TRUE(reader.readAllEntries("/d"));
    // The log keeps growing over both reads, so a count that is still 1 means the second read did
    // not stat the empty file again.
    EXPECT_EQ(statsOf(source, "/d/empty"), 1);
    EXPECT_GT(source.stats().size(), before);  // the others still are
}

TEST(BulkReaderOnFake, FailuresEndTheCallButKeepWhatWasDelivered) {
    FakeDirectorySource source;
    FakeDirectorySource::Folder statFails;
    // The bulk error makes the reader ask again, and the stat is refused as well. Unlike a
    // vanished entry this ends the read, so c is not delivered although its record is fine.
    auto refused = FakeDirectorySource::file("refused", 4096, 2);
    refused.bulk.error = EACCES;
    refused.status.reset();
    refused.statError = EACCES;
    statFails.batches = {{FakeDirectorySource::file("a", 4096, 1), refused, FakeDirectorySource::file("c", 4096, 3)}};
    source.add("/stat", statFails);

    FakeDirectorySource::Folder malformed;
    malformed.batches = {{FakeDirectorySource::file("a", 4096, 1), FakeDirectorySource::file("b", 4096, 2)}};
    // Records count from 0 within the batch, so a is delivered before the broken second record is
    // reached.
    malformed.malformedRecord = 1;
    source.add("/malformed", malformed);

    FakeDirectorySource::Folder listFails;
    listFails.batches = {{FakeDirectorySource::file("a", 4096, 1)}};
    listFails.failAtBatch = 0;
    // The first batch fails and so does the listing meant to replace it, which leaves nothing to
    // deliver.
    listFails.listError = EIO;
    source.add("/list", listFails);

    FakeDirectorySource::Folder closed;
    closed.openError = EACCES;
    source.add("/closed", closed);

    NativeBulkDirectoryReader reader(source);
    // "/missing" was not added to the source, so it stands for a folder that does not exist.
    for (const char* path : {"/stat", "/malformed", "/list", "/closed", "/missing"}) {
        std::vector<std::string> seen;
        EXPECT_FALSE(reader.enumerateEntries(path, [&](const NativeDirectoryEntry& e) {
            seen.push_back(e.name);
            return true;
        })) << path;
        // The two calls differ on a partial read: enumerateEntries has already passed on what it
        // saw, while readAllEntries returns nothing instead of a list that looks complete.
        EXPECT_FALSE(reader.readAllEntries(path)) << path;
        const std::vector<std::string> expected =
            std::string(path) == "/stat" || std::string(path) == "/malformed" ? std::vector<std::string>{"a"}
                                                                              : std::vector<std::string>{};
        EXPECT_EQ(seen, expected) << path;
    }
}

TEST(BulkReaderOnFake, StopsWhenTheBodySaysSoAndReadsEmptyFolders) {
    FakeDirectorySource source;
    FakeDirectorySource::Folder folder;
    folder.batches = {{FakeDirectorySource::file("a", 4096, 1), FakeDirectorySource::file("b", 4096, 2)}};
    source.add("/d", folder);
    source.add("/empty", {});
    NativeBulkDirectoryReader reader(source);
    int calls = 0;
    // Stopping early is the caller's choice and not a failure, so the call still returns true. The
    // comma expression counts the visit and then asks to stop.
    EXPECT_TRUE(reader.enumerateEntries("/d", [&](const NativeDirectoryEntry&) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);
    calls = 0;
    EXPECT_TRUE(reader.enumerateEntries("/empty", [&](const NativeDirectoryEntry&) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
    // One empty batch is enough to end the read. The reader neither asks again nor takes it for a
    // failure.
    EXPECT_EQ(source.batchCalls("/empty"), 1);
}

// The same reader on real folders, through getdents64 and statx.
class BulkReaderOnDisk : public ::testing::Test {
protected:
    test::TempTree tree;
    // Built without a source, so it reads the real file system. The tests that switch user or
    // mount namespace create their own reader inside the helper's body.
    NativeBulkDirectoryReader reader;
};

TEST_F(BulkReaderOnDisk, ReportsTypesSizesLinksAndNeverFollows) {
    tree.makeAllocatedFile("d/big", 65536);
    tree.writeFile("d/empty", "");
    // The second name lies outside d, so d lists the file once but still sees a link count of 2.
    // That is why half of its size is attributed to it below.
    tree.hardLink("d/big", "other/link");
    tree.makeDir("d/sub");
    // The target is a real folder next to the link. Reading d/link would succeed if the reader
    // followed links, so the refusal at the end means something.
    tree.symlink("sub", "d/link");
    tree.makeFifo("d/fifo");
    struct stat folder {};
    ASSERT_EQ(::stat(tree.path("d").c_str(), &folder), 0);

    test::FaultFs faults;  // only to count the stats
    auto entries = reader.readAllEntries(tree.path("d"));
    ASSERT_TRUE(entries);
    auto m = byName(*entries);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m["big"].objectType, DirectoryObjectType::regular);
    // A lower bound, because a file system may allocate more than was asked for.
    EXPECT_GE(m["big"].allocatedSize, 65536);
    EXPECT_EQ(m["big"].linkCount, 2u);
    EXPECT_EQ(m["big"].attributedSize(), m["big"].allocatedSize / 2);
    EXPECT_EQ(m["big"].deviceID, static_cast<std::uint64_t>(folder.st_dev));
    EXPECT_EQ(m["empty"].allocatedSize, 0);
    EXPECT_TRUE(m["empty"].hasAllocatedSize);
    EXPECT_EQ(m["sub"].objectType, DirectoryObjectType::directory);
    EXPECT_EQ(m["sub"].mountStatus, 0u);
    EXPECT_FALSE(m["sub"].entryCount);
    EXPECT_EQ(m["link"].objectType, DirectoryObjectType::symbolicLink);
    EXPECT_EQ(m["fifo"].objectType, DirectoryObjectType::fifo);
    for (const auto& [name, e] : m) EXPECT_EQ(e.cloneID, 0u);

    // One status per entry: an empty file is not looked at twice.
    int emptyStats = 0;
    for (const auto& line : faults.log()) emptyStats += line == "stat " + tree.path("d/empty");
    EXPECT_EQ(emptyStats, 1);

    // A link is listed, never entered; a file is no folder.
    EXPECT_FALSE(reader.readAllEntries(tree.path("d/link")));
    EXPECT_FALSE(reader.readAllEntries(tree.path("d/big")));
}

TEST_F(BulkReaderOnDisk, NamesThatAreNotUTF8AreRepairedAndStillOpen) {
    const std::string raw = "bad\xff\xfename";
    tree.writeFile("d/" + raw + "/inside", "x");
    auto entries = reader.readAllEntries(tree.path("d"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    const auto& e = entries->front();
    // Each of the two invalid bytes becomes its own U+FFFD, which is EF BF BD in UTF-8. The
    // repaired name is fit for display, while fileName() keeps the raw bytes.
    EXPECT_EQ(e.name, "bad\xEF\xBF\xBD\xEF\xBF\xBDname");
    EXPECT_EQ(e.fileName(), raw);
    // The path must be built from the raw name, because no folder with the repaired name exists on
    // disk.
    auto inside = reader.readAllEntries(tree.path("d") + "/" + e.fileName());
    ASSERT_TRUE(inside);
    EXPECT_EQ(names(*inside), std::vector<std::string>{"inside"});
}

TEST_F(BulkReaderOnDisk, VanishedEntriesAreSkippedAndOtherStatErrorsFail) {
    tree.writeFile("d/a", "a");
    tree.writeFile("d/gone", "g");
    tree.writeFile("d/z", "z");
    {
        // The inner scope ends this fault before the next one is set for the same path, so each
        // read meets a single error.
        test::FaultFs faults;
        faults.fail(test::FaultFs::Operation::stat, tree.path("d/gone"), ENOENT);
        auto entries = reader.readAllEntries(tree.path("d"));
        ASSERT_TRUE(entries);
        auto m = byName(*entries);
        // ENOENT means the entry vanished between listing and stat, which is normal on a live
        // disk. The other two are still delivered.
        EXPECT_EQ(m.size(), 2u);
        EXPECT_FALSE(m.count("gone"));
    }
    {
        test::FaultFs faults;
        faults.fail(test::FaultFs::Operation::stat, tree.path("d/gone"), EIO);
        // EIO says nothing about whether the entry exists. Skipping it would leave a gap in the
        // totals, so the whole read fails.
        EXPECT_FALSE(reader.readAllEntries(tree.path("d")));
    }
}

TEST_F(BulkReaderOnDisk, AFailedBatchFallsBackToTheListing) {
    for (int i = 0; i < 50; ++i) tree.writeFile("d/f" + std::to_string(i), "x");
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::list, tree.path("d"), EIO, 1);
    auto entries = reader.readAllEntries(tree.path("d"));
    ASSERT_TRUE(entries);
    // The map finds missing names and the vector finds duplicates; only both at 50 show that each
    // file came exactly once.
    EXPECT_EQ(byName(*entries).size(), 50u);
    EXPECT_EQ(entries->size(), 50u);
}

TEST_F(BulkReaderOnDisk, AFolderOthersCannotReadFails) {
    tree.writeFile("locked/secret", "x");
    // Only the owner may enter this folder, while the root is opened to others below. The other
    // user can then reach the locked folder's parent but not its contents.
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0700), 0);
    const std::string locked = tree.path("locked");
    const std::string open = tree.root();
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    // Root ignores permission bits, so the check needs another user. The body returns a different
    // number for each broken expectation, and the final comparison shows which one it was.
    const int code = test::runAsNobody([&] {
        NativeBulkDirectoryReader own;
        int calls = 0;
        if (own.enumerateEntries(locked, [&](const NativeDirectoryEntry&) { return ++calls, true; })) return 10;
        if (calls != 0) return 11;
        if (own.readAllEntries(locked)) return 12;
        if (!own.readAllEntries(open)) return 13;  // its parent still reads
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(BulkReaderOnDisk, MountPointsAreMarkedAndNeverEntered) {
    tree.makeDir("d/tmpfs");
    tree.makeDir("d/plain");
    tree.makeDir("source/inner");
    tree.makeDir("d/bind");
    const std::string d = tree.path("d");
    const std::string source = tree.path("source");
    // The mounts stay inside their own namespace and do not touch the rest of the system. As
    // above, each code names one failed expectation.
    const int code = test::runInMountNamespace([&] {
        if (::mount("tmpfs", (d + "/tmpfs").c_str(), "tmpfs", 0, "size=1m") != 0) return test::kNamespaceRefused;
        // A bind mount of the same file system keeps the device; only the
        // mount tells it apart.
        if (::mount(source.c_str(), (d + "/bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return test::kNamespaceRefused;
        NativeBulkDirectoryReader own;
        auto entries = own.readAllEntries(d);
        if (!entries) return 10;
        auto m = byName(*entries);
        if (m["tmpfs"].mountStatus == 0) return 11;
        if (m["bind"].mountStatus == 0) return 12;
        // The plain folder is the control: without it, a reader that marked every folder as a
        // mount point would pass.
        if (m["plain"].mountStatus != 0) return 13;
        // VolumeInfo has to agree with the reader on what a mount point is, and must be able to
        // report the used bytes of the new volume.
        if (!VolumeInfo::system().isVolumeRoot(d + "/tmpfs")) return 14;
        if (VolumeInfo::system().isVolumeRoot(d + "/plain")) return 15;
        if (!VolumeInfo::system().usedBytes(d + "/tmpfs")) return 16;
        return 0;
    });
    // Creating mounts takes rights that a container or build machine may not grant. The test is
    // then skipped, since nothing was learned about the reader.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are refused here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace dravik
