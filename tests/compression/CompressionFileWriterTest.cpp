// One file rewritten in place, both ways, on real files under the emulated
// store: the form written, the metadata carried over, the races and faults
// around the swap, and what is left on disk on every way out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "WriterTesting.h"
#include "codec/Decmpfs.h"
#include "platform/FileFlags.h"

namespace dravik {
namespace {

using test::EmulatedDecmpfsStore;
using test::WriterBench;
using Call = EmulatedDecmpfsStore::Call;
using Outcome = CompressionFileWriter::Outcome;
using Kind = Outcome::Kind;
using R = CompressionSkipReason;

// Looks for the prefix anywhere in the path, not just at the start of the last component, so a
// folder bearing it would match too. The fault table below relies on this to hit calls on the
// working copy while the same calls on the original go through.
bool isWorkingCopy(const std::string& path) {
    return path.find(CompressionLeftovers::kWorkingPrefix) != std::string::npos;
}

// Builds the value from the highest byte down, so 0c 00 00 00 gives 12. The cast to an unsigned
// byte keeps bytes of 0x80 and above from being sign-extended over the bits already gathered.
// Nothing checks the range: the caller must know that at + 4 bytes are there.
std::uint32_t le32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

// After every rewrite: no working copy, nothing claimed, no descriptor left.
void expectClean(WriterBench& b, int descriptorsBefore) {
    // Holds for refused and failed rewrites as well as successful ones, so the tests call this
    // after each kind of outcome.
    EXPECT_EQ(test::workingCopiesIn(b.folder), 0);
    EXPECT_EQ(b.space.claimed(b.device()), 0);
    // An exact comparison, so the caller takes its count after building the bench. What the bench
    // itself holds open is then in both numbers.
    EXPECT_EQ(test::openDescriptors(), descriptorsBefore);
}

// Goes both ways over the same 102,400 bytes: the first bench compresses a plain file and its fork
// is taken apart by hand, the second uncompresses a file that the emulation wrote compressed. The
// sizes reported are checked against the store, not just against each other.
TEST(CompressionFileWriter, CompressesInTheLzvnFormAndUncompressesBack) {
    WriterBench b;
    const int descriptors = test::openDescriptors();
    const std::string data = test::sampleText(102400);
    const std::string path = b.plain("notes.txt", data);
    // Taken before the rewrite because the path leads to another file afterwards. It serves twice:
    // as the expected before size here, and as the size the uncompressed file should come back to
    // at the end.
    const std::int64_t allocated = b.store.statNoFollow(path, nullptr)->allocatedSize;

    const Outcome packed = b.rewrite("notes.txt");
    ASSERT_EQ(packed.kind, Kind::rewritten) << packed.message;
    EXPECT_EQ(packed.before, allocated);
    EXPECT_LT(packed.after, packed.before);
    EXPECT_EQ(packed.after, b.store.statNoFollow(path, nullptr)->allocatedSize);
    EXPECT_TRUE(b.store.statNoFollow(path, nullptr)->flags & FileFlag::userCompressed);
    // The store presents the uncompressed contents, while readReal gives the bytes that really lie
    // on disk, which for a compressed file are the fork. Tests that mix up the two compare the
    // wrong things.
    EXPECT_EQ(test::readThrough(b.store, path), data);
    expectClean(b, descriptors);

    // Two chunks: a table of 3 entries starting with 12, then the chunks;
    // the header says type 8 and 102,400 bytes.
    const std::string fork = test::readReal(path);
    // le32 does no range check, so the three table entries of four bytes each must be known to
    // exist before they are read.
    ASSERT_GE(fork.size(), 12u);
    // The first entry is where the first chunk starts, directly after the table: 3 entries of 4
    // bytes make 12. There is one entry more than there are chunks, and the last one gives the end
    // of the fork, which is why it must equal the fork's size.
    EXPECT_EQ(le32(fork, 0), 12u);
    EXPECT_LT(le32(fork, 0), le32(fork, 4));
    EXPECT_EQ(le32(fork, 8), fork.size());
    char header[16];
    // The attribute is binary and has no terminating zero, so the length is asserted here and
    // handed on explicitly to the parser below.
    ASSERT_EQ(::getxattr(path.c_str(), "user.dravik-emulation.header", header, sizeof header), 16);
    // Only the size is spelled out. The other fields of the expected header are its defaults, so
    // changing a default changes what this line demands.
    EXPECT_EQ(decmpfs::Header::parse({header, 16}), (decmpfs::Header{.size = 102400}));

    WriterBench back(CompressionAction::uncompress);
    const std::string again = back.compressed("notes.txt", data);
    const Outcome plain = back.rewrite("notes.txt");
    ASSERT_EQ(plain.kind, Kind::rewritten) << plain.message;
    EXPECT_GT(plain.after, plain.before);
    EXPECT_FALSE(back.store.statNoFollow(again, nullptr)->flags & FileFlag::userCompressed);
    EXPECT_EQ(test::readReal(again), data);
    // Allocation is counted in blocks, so the size is allowed to differ from that of the first
    // bench's plain file by up to 4,096 bytes.
    EXPECT_LE(std::abs(plain.after - allocated), 4096);
    expectClean(back, test::openDescriptors());
}

// The text fills exactly one chunk of 65,536 bytes, which leaves the 1,000 random bytes alone in
// the second. Random data does not shrink, so that chunk must be stored as one marker byte
// followed by the data itself: 1,001 bytes between its offset and the end of the fork.
TEST(CompressionFileWriter, AChunkThatDoesNotShrinkIsStoredRaw) {
    WriterBench b;
    const std::string data = test::sampleText(65536) + test::randomBytes(1000);
    const std::string path = b.plain("mixed.bin", data);
    ASSERT_EQ(b.rewrite("mixed.bin").kind, Kind::rewritten);
    const std::string fork = test::readReal(path);
    // The second table entry is both the end of the first chunk and the start of the second, so
    // the marker byte is expected exactly there.
    const std::uint32_t second = le32(fork, 4);
    EXPECT_EQ(le32(fork, 8) - second, 1001u);
    EXPECT_EQ(static_cast<std::uint8_t>(fork[second]), decmpfs::kRawChunk);
    EXPECT_EQ(fork.substr(second + 1), data.substr(65536));
    EXPECT_EQ(test::readThrough(b.store, path), data);
}

// Sets each piece of metadata to a value a newly made file would not have by chance, rewrites, and
// compares. Contents are left to the other tests.
TEST(CompressionFileWriter, CarriesModeGroupTimesAttributesAndAccessListOver) {
    WriterBench b;
    const std::string data = test::sampleText(200000);
    const std::string path = b.plain("tool", data);
    ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
    // The uid of -1 leaves the owner as it is. Giving a file to a group the process does not
    // belong to needs privileges, so this assertion stops the test where they are absent.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), 4321), 0);
    ASSERT_TRUE(test::setAttribute(path, "user.com.example.tag", "blue"));
    // An attribute with an empty value is still present. A copy that took a length of zero for
    // absence would lose it, and the digest is there to notice.
    ASSERT_TRUE(test::setAttribute(path, "user.com.example.empty", ""));
    {
        int error = 0;
        auto file = CompressedFileStore::system().openForReading(path, &error);
        ASSERT_TRUE(file);
        // The mask entry r-x matters for the mode check further down: with an access list the
        // group bits of the mode show the mask, so rwx, r-x and --- still read as 0750.
        ASSERT_EQ(file->setAccessControl("u::rwx,u:65534:r-x,g::r-x,m::r-x,o::---"), 0);
    }
    // An hour back puts the file beyond the window in which it would be skipped as recently
    // changed. The snapshot is taken after this, so the aged times are the ones that must survive.
    test::ageBy(path, -3600);
    const auto before = b.store.statNoFollow(path, nullptr);
    int error = 0;
    // The temporary file object lives to the end of this statement, so the original is not held
    // open by it during the rewrite.
    const auto originalDigest = CompressionFileWriter::attributeDigest(*b.store.openForReading(path, &error));

    ASSERT_EQ(b.rewrite("tool").kind, Kind::rewritten);
    const auto after = b.store.statNoFollow(path, nullptr);
    // A different inode proves that a new file took the name. Without this check, a rewrite that
    // did nothing would pass the comparisons below.
    EXPECT_NE(after->inode, before->inode);
    EXPECT_EQ(after->mode, 0750u);
    EXPECT_EQ(after->group, 4321u);
    EXPECT_EQ(after->modifiedTime, before->modifiedTime);
    EXPECT_EQ(after->accessedTime, before->accessedTime);
    auto file = b.store.openForReading(path, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(CompressionFileWriter::attributeDigest(*file), originalDigest) << "attributes and access list";
    std::optional<std::string> acl;
    // A return of 0 means only that the question could be answered. The optional tells whether
    // there is a list, so both are checked.
    ASSERT_EQ(file->accessControl(acl), 0);
    EXPECT_TRUE(acl) << "the access list is there";
    EXPECT_FALSE(file->attribute(CompressionLeftovers::kMarker, &error)) << "the marker goes";
}

// Each row varies one thing: the age of the file, how well its data compresses, or a cancellation
// halfway. Ten seconds in either direction counts as recent, so a time in the future does not pass
// as old, while 301 seconds is old enough.
TEST(CompressionFileWriter, RecentChangesTheFourKilobyteRuleAndCancellation) {
    struct Case {
        const char* what;
        std::string data;
        double age;                         // seconds from now of the modification time
        int cancelAtEncode;                 // 0: never
        Outcome expected;
    };
    // 300,000 bytes make five chunks of 65,536 at most, the last one partial. The cancellation at
    // the third call therefore falls in the middle, with encoded chunks already behind it and more
    // to come.
    const std::string text = test::sampleText(300000);
    const Case cases[] = {
        {"changed 10 s ago", text, -10, 0, Outcome::skipped(R::recentlyChanged, 0)},
        {"changed 10 s ahead", text, 10, 0, Outcome::skipped(R::recentlyChanged, 0)},
        {"changed 301 s ago", text, -301, 0, Outcome::rewritten(0, 0)},
        {"saving under 4 KiB", test::randomBytes(300000), -3600, 0, Outcome::untouched()},
        {"cancelled in chunk 3", text, -3600, 3, Outcome::untouched()},
    };
    for (const auto& c : cases) {
        WriterBench b;
        const int descriptors = test::openDescriptors();
        const std::string path = b.tree.writeFile("app/file", c.data);
        test::ageBy(path, c.age);
        if (c.cancelAtEncode) {
            // The hook gets the number of the encode call, counted from 1, which is why 0 in the
            // table can stand for no cancellation.
            b.codec.onEncode = [&](int call) {
                if (call == c.cancelAtEncode) b.cancellation.cancel();
            };
        }
        // Listed before the rewrite, since a skip reports the allocated size the file had in the
        // listing.
        const auto entry = test::listed(b.store, b.folder, "file");
        Outcome got = b.rewrite("file");
        // The real sizes depend on the codec and the file system. Both are set to zero so that
        // whole outcomes can be compared, and the rows write rewritten(0, 0) for the same reason.
        if (got.kind == Kind::rewritten) got.before = got.after = 0;
        Outcome expected = c.expected;
        if (expected.kind == Kind::skipped) expected.bytes = entry.allocatedSize;
        EXPECT_EQ(got, expected) << c.what << ": " << got.message;
        // After a skip or a cancellation the bytes on disk must be the original ones. After a
        // rewrite they are the fork, so there only the view through the store can equal the data.
        if (expected.kind != Kind::rewritten) {
            EXPECT_EQ(test::readReal(path), c.data) << c.what;
        }
        EXPECT_EQ(test::readThrough(b.store, path), c.data) << c.what;
        expectClean(b, descriptors);
    }
}

// A write inside the swap window swaps the original back; when the new form
// was written too, both stay and the message names the second one.
TEST(CompressionFileWriter, SwapWindowTable) {
    // The two flags give the four combinations of writes around the swap, and each runs in both
    // directions. A write to the new form alone is no conflict, as it came after the swap and
    // nothing in the original is lost.
    struct Case {
        const char* what;
        bool touchOriginal;
        bool touchNewForm;
        Kind kind;
    };
    const Case cases[] = {
        {"nobody touches either", false, false, Kind::rewritten},
        {"only the new form is written after the swap", false, true, Kind::rewritten},
        {"the original is written", true, false, Kind::skipped},
        {"both are written", true, true, Kind::failed},
    };
    for (const auto& c : cases) {
        for (const auto action : {CompressionAction::compress, CompressionAction::uncompress}) {
            WriterBench b(action);
            const int descriptors = test::openDescriptors();
            const std::string data = test::sampleText(150000);
            const std::string path =
                action == CompressionAction::compress ? b.plain("lib.so", data) : b.compressed("lib.so", data);
            std::string appended;
            // Runs when the new form is ready but the original still has its name, which the path
            // check confirms. A change made here is one the new form cannot contain.
            b.options.beforeSwap = [&](const std::string& at) {
                EXPECT_EQ(at, path);
                if (!c.touchOriginal) return;
                // Through the emulation when the original is compressed.
                appended = "more";
                // A compressed original holds the fork on disk, so appending to the real file
                // would damage it instead of imitating a program's write. It is replaced by a
                // fresh compressed file with the longer contents.
                if (action == CompressionAction::uncompress) {
                    ASSERT_EQ(::unlink(at.c_str()), 0);
                    ASSERT_EQ(b.store.writeCompressed(at, data + appended), 0);
                    // Same name, new file: the check sees another identity.
                } else {
                    // The stream is a temporary and closes at the end of the statement, so the
                    // append has reached the file before the hook returns and the swap goes ahead.
                    std::ofstream(at, std::ios::app) << appended;
                }
            };
            // By now the name leads to the new form. Moving its modification time back two hours
            // is enough to count as a write, though its contents stay as they were.
            b.options.afterSwap = [&](const std::string& at) {
                if (c.touchNewForm) test::ageBy(at, -7200);
            };
            const auto entry = test::listed(b.store, b.folder, "lib.so");
            const Outcome got = b.rewrite("lib.so");
            ASSERT_EQ(got.kind, c.kind) << c.what << ": " << got.message;
            const std::string what = std::string(c.what) + (action == CompressionAction::compress ? " (compress)" : " (uncompress)");
            if (c.kind == Kind::skipped) {
                // The size reported is the one listed before the hooks ran, not that of the file
                // after the append.
                EXPECT_EQ(got, Outcome::skipped(R::changed, entry.allocatedSize)) << what;
                EXPECT_EQ(test::readThrough(b.store, path), data + appended) << what << ": the write is kept";
                // The new form was discarded, so the original is alone in its folder. This covers
                // leftover working copies as well, which expectClean would look for elsewhere.
                EXPECT_EQ(test::namesIn(b.folder), std::vector<std::string>{"lib.so"}) << what;
            }
            if (c.kind == Kind::failed) {
                EXPECT_EQ(got.message, std::string(CompressionFileWriter::kBothKept) + "lib.so.dravik-original.")
                    << what;
                EXPECT_FALSE(got.needsAppManagement || got.outOfSpace) << what;
                EXPECT_EQ(test::namesIn(b.folder), (std::vector<std::string>{"lib.so", "lib.so.dravik-original"}))
                    << what;
                // The file with the later write is back under the plain name, and the new form,
                // which holds the data without the append, is under the kept name. Swapping these
                // two would leave programs with the older contents.
                EXPECT_EQ(test::readThrough(b.store, path), data + appended) << what;
                EXPECT_EQ(test::readThrough(b.store, path + ".dravik-original"), data) << what;
            }
            EXPECT_EQ(b.space.claimed(b.device()), 0) << what;
            EXPECT_EQ(test::openDescriptors(), descriptors) << what;
        }
    }
}

// Makes one store call fail on the working copy per row and checks the whole outcome. The same
// errno can end differently: ENOSPC has its own text when uncompressing, and EPERM asks for app
// management only in the applications location. In failed, the first flag is needsAppManagement
// and the second outOfSpace.
TEST(CompressionFileWriter, FaultsBecomeTheirOutcomes) {
    const std::string denied = "Operation not permitted.";
    struct Case {
        const char* what;
        CompressionAction action;
        Call call;
        std::string detail;  // an attribute name, or "" for any
        int error;
        CompressionLocationKind kind;
        Outcome expected;
    };
    using K = CompressionLocationKind;
    const auto compress = CompressionAction::compress;
    const auto uncompress = CompressionAction::uncompress;
    // The attribute rows give the name as the store sees it, without the user. prefix that the
    // file bears on disk. They also show the one exception: a refused com.apple.provenance is
    // passed over and the rewrite succeeds, whereas a refused com.example.tag fails it.
    const Case cases[] = {
        {"no room for a fork write", compress, Call::resourceFork, "", ENOSPC, K::homebrew,
         Outcome::failed("The disk is full.", false, true)},
        {"no room for the swap", compress, Call::swap, "", ENOSPC, K::homebrew,
         Outcome::failed("The disk is full.", false, true)},
        {"the swap fails otherwise", compress, Call::swap, "", EXDEV, K::homebrew,
         Outcome::failed("Invalid cross-device link.")},
        {"no room to uncompress", uncompress, Call::write, "", ENOSPC, K::homebrew,
         Outcome::failed(std::string(CompressionFileWriter::kNoRoomToUncompress), false, true)},
        {"an uncompress write fails otherwise", uncompress, Call::write, "", EIO, K::homebrew,
         Outcome::failed("Input/output error.")},
        {"an app refuses the working copy", compress, Call::create, "", EPERM, K::applications,
         Outcome::failed(std::string(CompressionFileWriter::kAppManagement), true, false)},
        {"Homebrew refuses the working copy", compress, Call::create, "", EPERM, K::homebrew, Outcome::failed(denied)},
        {"the provenance attribute is refused", compress, Call::setAttribute, "com.apple.provenance", EPERM,
         K::homebrew, Outcome::rewritten(0, 0)},
        {"another attribute is refused", compress, Call::setAttribute, "com.example.tag", EPERM, K::homebrew,
         Outcome::failed(denied)},
        {"the read-back fails", compress, Call::read, "", EIO, K::homebrew,
         Outcome::failed(std::string(CompressionFileWriter::kReadBackFailed))},
        {"the barrier fails", compress, Call::barrier, "", EIO, K::homebrew, Outcome::failed("Input/output error.")},
    };
    for (const auto& c : cases) {
        WriterBench b(c.action);
        const int descriptors = test::openDescriptors();
        const std::string data = test::sampleText(200000);
        const std::string path = c.action == CompressionAction::compress ? b.plain("f", data) : b.compressed("f", data);
        // Both attributes are set in every row, as a fault on copying an attribute can fire only
        // if the original has it.
        ASSERT_TRUE(test::setAttribute(path, "user.com.apple.provenance", "p"));
        ASSERT_TRUE(test::setAttribute(path, "user.com.example.tag", "t"));
        test::ageBy(path, -3600);
        const auto before = test::readReal(path);
        // The condition on the path keeps the fault away from the original, so preparing and
        // checking it still works. An empty detail matches whatever name the call passes. The
        // detail is captured by value, so the predicate does not depend on the row.
        b.store.failWhere(
            c.call,
            [detail = c.detail](const std::string& at, std::string_view name) {
                return isWorkingCopy(at) && (detail.empty() || name == detail);
            },
            c.error);
        Outcome got = b.rewrite("f", c.kind);
        if (got.kind == Kind::rewritten) got.before = got.after = 0;
        EXPECT_EQ(got, c.expected) << c.what << ": " << got.message;
        if (c.expected.kind != Kind::rewritten) {
            // Compares real bytes, which for an uncompress row are the fork. A failed rewrite must
            // leave the original in its old form, not merely with the same contents.
            EXPECT_EQ(test::readReal(path), before) << c.what;
        }
        EXPECT_EQ(test::readThrough(b.store, path), data) << c.what;
        expectClean(b, descriptors);
    }
}

// Three ways in which the file is no longer what was listed: it grows, it becomes a link, or it
// loses its compressed state. All three end as a skip carrying the listed size, not as a failure.
TEST(CompressionFileWriter, AFileThatChangesUnderTheRewriteIsLeftAsItIs) {
    // Appended to while it is encoded: changed, the append kept.
    {
        WriterBench b;
        const std::string data = test::sampleText(200000);
        const std::string path = b.plain("log", data);
        // Appends during the first of four chunks, as 200,000 bytes are a little more than three
        // times 65,536. The change is then already made while the rest is encoded, well before the
        // swap.
        b.codec.onEncode = [&](int call) {
            if (call == 1) std::ofstream(path, std::ios::app) << "tail";
        };
        const auto entry = test::listed(b.store, b.folder, "log");
        EXPECT_EQ(b.rewrite("log"), Outcome::skipped(R::changed, entry.allocatedSize));
        EXPECT_EQ(test::readReal(path), data + "tail");
        EXPECT_EQ(test::workingCopiesIn(b.folder), 0);
    }
    // Replaced by a link after it was listed: never followed.
    {
        WriterBench b;
        const std::string data = test::sampleText(200000);
        const std::string path = b.plain("data", data);
        const std::string other = b.plain("other", data);
        const auto entry = test::listed(b.store, b.folder, "data");
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
        // Calls the writer directly with the entry from before the replacement, so the listing
        // still describes a regular file while the path is now a link.
        EXPECT_EQ(b.writer->compress(entry, path, b.folder, b.device(), true, CompressionLocationKind::sdks),
                  Outcome::skipped(R::unreadable, entry.allocatedSize));
        // The link's target has the same contents and would compress just as well, so only its
        // unchanged real bytes show that the link was not followed.
        EXPECT_EQ(test::readReal(other), data);
        EXPECT_EQ(test::workingCopiesIn(b.folder), 0);
    }
    // Uncompressing a file that is no longer compressed when it is opened.
    {
        WriterBench b(CompressionAction::uncompress);
        const std::string path = b.compressed("packed", test::sampleText(200000));
        const auto entry = test::listed(b.store, b.folder, "packed");
        // The emulation keeps the file flags in this attribute. Without it the file no longer
        // counts as compressed, though the entry listed a moment before says it is.
        ASSERT_EQ(::removexattr(path.c_str(), "user.dravik-emulation.flags"), 0);
        EXPECT_EQ(b.writer->uncompress(entry, path, b.folder, b.device(), true, CompressionLocationKind::sdks),
                  Outcome::skipped(R::unreadable, entry.allocatedSize));
    }
}

// The same errno reads differently by location: EACCES becomes the app message in applications and
// the system's own text elsewhere. A full disk takes precedence over the location, and having no
// location at all gives the plain text.
TEST(CompressionFileWriter, FailureTexts) {
    using K = CompressionLocationKind;
    EXPECT_EQ(CompressionFileWriter::failure(EACCES, K::applications),
              Outcome::failed("The system didn\u2019t allow changes to this app.", true, false));
    EXPECT_EQ(CompressionFileWriter::failure(EACCES, K::toolchains), Outcome::failed("Permission denied."));
    EXPECT_EQ(CompressionFileWriter::failure(ENOSPC, K::applications), Outcome::failed("The disk is full.", false, true));
    EXPECT_EQ(CompressionFileWriter::failure(ENOENT, std::nullopt), Outcome::failed("No such file or directory."));
}

// Covers the life of a working copy by itself: a unique, marked name at creation, removal by
// discard, and nothing left behind when creation fails partway.
TEST(WorkingCopy, IsMarkedAndDiscardsOnlyItself) {
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    const std::string folder = tree.makeDir("f");
    int error = 0;
    const auto opened = store.openFolder(folder, &error);
    ASSERT_TRUE(opened) << error;
    auto copy = WorkingCopy::create("report.txt", *opened, store, &error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(copy->path(), folder + "/" + CompressionLeftovers::workingName(copy->token(), "report.txt"));
    EXPECT_EQ(copy->token().size(), 16u);
    EXPECT_EQ(copy->token().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(CompressionLeftovers::isMarked(copy->path(), copy->token(), store));
    // The same name in the same folder again, while the first copy still exists. Only the token
    // can keep the two paths apart.
    auto second = WorkingCopy::create("report.txt", *opened, store, &error);
    ASSERT_TRUE(second);
    EXPECT_NE(second->path(), copy->path()) << "a fresh token each time";
    second->discard();
    EXPECT_FALSE(store.statNoFollow(second->path(), nullptr));

    // Another file put under its name is never deleted.
    const std::string path = copy->path();
    // The copy's own file goes and a stranger takes its exact name, so a discard that went by name
    // alone would delete someone's data.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    tree.writeFile("f/" + path.substr(folder.size() + 1), "someone else's");
    copy->discard();
    EXPECT_EQ(test::readReal(path), "someone else's");

    // Creation refused: nothing is left.
    const std::string gone = tree.makeDir("gone");
    const auto removed = store.openFolder(gone, &error);
    ASSERT_TRUE(removed) << error;
    // The folder is removed after it was opened, so the handle is still valid but no entry can be
    // made through it, and ENOENT comes back.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    EXPECT_FALSE(WorkingCopy::create("x", *removed, store, &error));
    EXPECT_EQ(error, ENOENT);
    // The predicate accepts every path and name, so the marker cannot be set. The file has to be
    // removed again, since without its marker a later cleanup could not tell it from data worth
    // keeping.
    store.failWhere(Call::setAttribute, [](const std::string&, std::string_view) { return true; }, ENOTSUP);
    EXPECT_FALSE(WorkingCopy::create("y", *opened, store, &error));
    EXPECT_EQ(error, ENOTSUP);
    // The one entry is the stranger's file from above. The second copy and the failed attempt for
    // "y" have left nothing.
    EXPECT_EQ(test::namesIn(folder).size(), 1u);
}

}  // namespace
}  // namespace dravik
