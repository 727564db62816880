// Whole runs over real folders under the emulated store: what each
// directory's files come to, how faults stop a directory, and what a stop
// after any store call of a rewrite leaves for the leftover cleanup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "ChildProcess.h"
#include "MountNamespace.h"
#include "WriterTesting.h"
#include "platform/FileFlags.h"

namespace dravik {
namespace {

using test::EmulatedDecmpfsStore;
using Call = EmulatedDecmpfsStore::Call;
using K = CompressionLocationKind;

// Runs the compression writer over real temporary folders through a store that emulates compressed
// files, then checks the returned items as well as the bytes left on disk. The tests pass their
// folders to runOver, which hands a bench's cancellation, options and environment to
// CompressionWriter::run. Faults are planted before the run starts, through the store, the codec's
// onEncode or the beforeSwap option, so that they strike in the middle of a rewrite. The last test
// instead calls the bench's writer directly in a child process that ends after a chosen number of
// store calls. Bytes are read through the store where a file may be compressed, and straight from
// the path where it must be plain.
CompressionFolder folderOf(const std::string& path, K kind = K::homebrew) {
    CompressionFolder folder;
    folder.path = path;
    folder.kind = kind;
    return folder;
}

// Looks at the entry itself, not at what a link points to. A path without a status counts as not
// compressed, so a false answer alone does not prove that the file exists.
bool compressedAt(const CompressedFileStore& store, const std::string& path) {
    const auto status = store.statNoFollow(path, nullptr);
    return status && (status->flags & FileFlag::userCompressed);
}

// The items that the run returns, beside those it passed to its callback on the way, in order of
// arrival.
struct RunResult {
    std::vector<CompressionRunItem> items;
    std::vector<CompressionRunItem> reported;
};

// The default cut-off is worked out anew at each call and lies a little in the past, so working
// copies made by the test itself are too new to be cleared unless they are aged first.
RunResult runOver(test::WriterBench& b, CompressionAction action, const std::vector<CompressionFolder>& folders,
            const std::vector<std::string>& exclusions = {}, Date leftoversBefore = Date::now() - 60) {
    RunResult run;
    std::mutex mutex;
    run.items = CompressionWriter::run(action, folders, exclusions, leftoversBefore, b.cancellation, b.options,
                                       [&](const CompressionRunItem& item) {
                                           // The lock keeps the vector whole should items be
                                           // reported from more than one thread at once.
                                           std::lock_guard lock(mutex);
                                           run.reported.push_back(item);
                                       },
                                       b.environment);
    return run;
}

TEST(CompressionWriterRun, ATreeCompressedAndUncompressedReadsTheSame) {
    test::WriterBench b;
    // 1 << 50 bytes is 1 PiB, far more than these files can claim, so the result does not depend
    // on how full the test machine's disk is.
    b.options.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 50); };
    // Three files are large enough to be rewritten and the one of 1000 bytes is skipped as small.
    // The excluded one is as long as a.txt, so only the exclusion can keep it plain.
    const std::map<std::string, std::string> files = {
        {"a.txt", test::sampleText(100000, 1)},
        {"sub/b.txt", test::sampleText(200000, 2)},
        {"sub/deeper/c.txt", test::sampleText(70000, 3)},
        {"small.txt", test::sampleText(1000, 4)},
        {"excluded/d.txt", test::sampleText(100000, 5)},
    };
    std::map<std::string, std::int64_t> allocated;
    for (const auto& [name, data] : files) {
        b.plain(name, data);
        // Taken before the run, because the items count allocated bytes, not file lengths, and the
        // rewrite changes the allocation.
        allocated[name] = b.store.statNoFollow(b.folder + "/" + name, nullptr)->allocatedSize;
    }
    // A link to a file that does get rewritten: the run must neither replace it with a regular
    // file nor count it as a fourth change.
    ASSERT_EQ(::symlink("a.txt", (b.folder + "/link").c_str()), 0);
    // Leftovers of an earlier run: one from before the cut-off, one after.
    const std::string oldLeftover = b.plain(CompressionLeftovers::workingName("00000000000000aa", "a.txt"), "old");
    // The mark's value repeats the sixteen characters that stand in the copy's name.
    ASSERT_TRUE(test::setAttribute(oldLeftover, "user.com.dravik.working-copy", "00000000000000aa"));
    test::ageBy(oldLeftover, -3600);
    // At 90000 bytes this copy is longer than sub/deeper/c.txt, which is rewritten, so its size
    // cannot be the reason it stays uncompressed.
    const std::string newLeftover =
        b.tree.writeFile("app/" + CompressionLeftovers::workingName("00000000000000bb", "a.txt"), test::sampleText(90000));
    ASSERT_TRUE(test::setAttribute(newLeftover, "user.com.dravik.working-copy", "00000000000000bb"));

    const RunResult packed = runOver(b, CompressionAction::compress, {folderOf(b.folder)}, {b.folder + "/excluded"});
    ASSERT_EQ(packed.items.size(), 1u);
    const CompressionRunItem& item = packed.items[0];
    EXPECT_TRUE(item.finished);
    EXPECT_EQ(item.changedFiles, 3);
    EXPECT_EQ(item.failureCount, 0) << item.firstFailure.value_or("");
    // Only the three rewritten files count here. The small and excluded ones, the link and the
    // leftovers add nothing.
    EXPECT_EQ(item.bytesBefore, allocated["a.txt"] + allocated["sub/b.txt"] + allocated["sub/deeper/c.txt"]);
    // Half is a loose bound: the repetitive sample text shrinks well, and the slack absorbs
    // rounding to whole blocks.
    EXPECT_LT(item.bytesAfter, item.bytesBefore / 2);
    EXPECT_EQ(item.skippedBytes.at(CompressionSkipReason::small), allocated["small.txt"]);
    EXPECT_TRUE(item.keptCopies.empty());
    // One folder gives one report, equal to the item returned, so no half-done state is reported
    // along the way.
    EXPECT_EQ(packed.reported, packed.items);
    for (const auto& [name, data] : files) {
        EXPECT_EQ(compressedAt(b.store, b.folder + "/" + name), name != "small.txt" && name != "excluded/d.txt") << name;
        EXPECT_EQ(test::readThrough(b.store, b.folder + "/" + name), data) << name;
    }
    EXPECT_EQ(b.store.statNoFollow(b.folder + "/link", nullptr)->type, FileType::symbolicLink);
    EXPECT_FALSE(b.store.statNoFollow(oldLeftover, nullptr)) << "cleared before the files";
    EXPECT_TRUE(b.store.statNoFollow(newLeftover, nullptr)) << "newer than the cut-off";
    EXPECT_FALSE(compressedAt(b.store, newLeftover)) << "never rewritten";
    // The single copy allowed in the top folder is the newer leftover planted above; the run's own
    // working copies must be gone from each folder it wrote in.
    for (const auto& dir : {b.folder, b.folder + "/sub", b.folder + "/sub/deeper"})
        EXPECT_EQ(test::workingCopiesIn(dir), dir == b.folder ? 1 : 0) << dir;

    // The way back changes three files again, since the small and the excluded one were never
    // compressed.
    const RunResult back = runOver(b, CompressionAction::uncompress, {folderOf(b.folder)}, {b.folder + "/excluded"});
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].changedFiles, 3);
    for (const auto& [name, data] : files) {
        const std::string path = b.folder + "/" + name;
        EXPECT_FALSE(compressedAt(b.store, path)) << name;
        EXPECT_EQ(test::readReal(path), data) << name;
        // The new file need not be laid out exactly like the first one, so its allocation may
        // differ by up to 4096 bytes in either direction.
        EXPECT_LE(std::abs(b.store.statNoFollow(path, nullptr)->allocatedSize - allocated[name]), 4096) << name;
    }
}

// The missing folder comes first, which also shows that it does not hold up the folder after it
// and that items keep the order of the folders passed in.
TEST(CompressionWriterRun, MissingFoldersComeBackFinishedAndEmpty) {
    test::WriterBench b;
    const RunResult run = runOver(b, CompressionAction::compress, {folderOf(b.folder + "/gone"), folderOf(b.folder)});
    ASSERT_EQ(run.items.size(), 2u);
    EXPECT_TRUE(run.items[0].finished);
    EXPECT_EQ(run.items[0].folder.path, b.folder + "/gone");
    EXPECT_EQ(run.items[0].changedFiles, 0);
    EXPECT_TRUE(run.items[1].finished);
}

// Three files in one folder, and a fault on the working copies of some.
TEST(CompressionWriterRun, AFaultStopsTheDirectoryOnlyWhenItCarriesAFlag) {
    // A fault that raises needsAppManagement or outOfSpace leaves the next file alone, so
    // rewrittenAfterTheFault is 0. One that raises neither is only counted, and the next file is
    // still rewritten, which gives 1. Where each file is hit, three failures for three files show
    // that the directory went on.
    struct Case {
        const char* what;
        K kind;
        Call call;
        int error;
        // When false, the fault hits the working copies of all three files, and
        // rewrittenAfterTheFault is not looked at.
        bool onSecondOnly;
        std::int64_t failures;
        std::string firstFailure;
        bool needsAppManagement;
        bool outOfSpace;
        int rewrittenAfterTheFault;  // files after the faulty one that were rewritten
    };
    // The first and fourth rows fail the same call. The kind of folder and the errno decide
    // whether that is a missing permission for the whole directory or a failure of one file.
    const Case cases[] = {
        {"an app refuses the second", K::applications, Call::create, EPERM, true, 1,
         std::string(CompressionFileWriter::kAppManagement), true, false, 0},
        {"every fork write fails", K::homebrew, Call::resourceFork, EIO, false, 3, "Input/output error.", false, false,
         0},
        {"the disk is full at the second", K::homebrew, Call::resourceFork, ENOSPC, true, 1, "The disk is full.", false,
         true, 0},
        {"the second fails otherwise", K::homebrew, Call::create, EACCES, true, 1, "Permission denied.", false, false, 1},
        // The third is filled before the second's swap: it is still left alone.
        {"no room for the second's swap", K::homebrew, Call::swap, ENOSPC, true, 1, "The disk is full.", false, true,
         0},
        {"the second's barrier fails", K::homebrew, Call::barrier, EIO, true, 1, "Input/output error.", false, false,
         1},
    };
    for (const auto& c : cases) {
        test::WriterBench b;
        b.options.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 50); };
        for (const char* name : {"one", "two", "three"}) b.plain(name, test::sampleText(100000));
        // The file system chooses the listing order, so the second file is taken from a listing
        // and not from the order of creation.
        const auto order = test::listingOrder(b.store, b.folder);
        ASSERT_EQ(order.size(), 3u);
        // A working copy's name ends in a dash and the name of its file, so this suffix picks out
        // the copy of the second file.
        const std::string second = "-" + order[1];
        b.store.failWhere(
            c.call,
            [&](const std::string& at, std::string_view) {
                // Only paths of working copies are hit; calls on the originals go through
                // untouched.
                return at.find(CompressionLeftovers::kWorkingPrefix) != std::string::npos &&
                       (!c.onSecondOnly || at.ends_with(second));
            },
            c.error);
        const RunResult run = runOver(b, CompressionAction::compress, {folderOf(b.folder, c.kind)});
        const CompressionRunItem& item = run.items.at(0);
        EXPECT_EQ(item.failureCount, c.failures) << c.what;
        EXPECT_EQ(item.firstFailure, c.firstFailure) << c.what;
        EXPECT_EQ(item.needsAppManagement, c.needsAppManagement) << c.what;
        EXPECT_EQ(item.outOfSpace, c.outOfSpace) << c.what;
        if (c.onSecondOnly) {
            // The first file was finished before the fault, and a later stop does not undo it.
            EXPECT_TRUE(compressedAt(b.store, b.folder + "/" + order[0])) << c.what;
            EXPECT_FALSE(compressedAt(b.store, b.folder + "/" + order[1])) << c.what;
            EXPECT_EQ(compressedAt(b.store, b.folder + "/" + order[2]), c.rewrittenAfterTheFault == 1) << c.what;
            // With ENOSPC at the second file this is 1 + 0 = 1, with EACCES 1 + 1 = 2.
            EXPECT_EQ(item.changedFiles, 1 + c.rewrittenAfterTheFault) << c.what;
        } else {
            EXPECT_EQ(item.changedFiles, 0) << c.what;
        }
        // Copies are removed after a failure too, including that of a third file which was filled
        // but never swapped in.
        EXPECT_EQ(test::workingCopiesIn(b.folder), 0) << c.what;
    }
}

TEST(CompressionWriterRun, ARefusedClaimMarksTheFolderOutOfSpace) {
    const std::int64_t size = 100000;
    // Unknown free space is treated as no room. Having exactly kMargin + 100000 bytes is refused
    // as well, so a claim must leave more than the margin, not just the margin itself.
    struct Case {
        const char* what;
        std::optional<std::int64_t> free;
    };
    const Case cases[] = {
        {"free space unknown", std::nullopt},
        {"exactly 1 GiB beyond the claim", CompressionSpace::kMargin + size},
    };
    for (const auto& c : cases) {
        test::WriterBench b;
        b.options.freeSpace = [&](const std::string&) { return c.free; };
        for (const char* name : {"one", "two"}) b.plain(name, test::sampleText(size));
        const RunResult run = runOver(b, CompressionAction::compress, {folderOf(b.folder)});
        const CompressionRunItem& item = run.items.at(0);
        EXPECT_TRUE(item.outOfSpace) << c.what;
        EXPECT_EQ(item.changedFiles, 0) << c.what;
        // An ENOSPC from the store counts as a failure in the test above, while a refused claim
        // raises only the flag and the folder still finishes.
        EXPECT_EQ(item.failureCount, 0) << c.what;
        EXPECT_TRUE(item.finished) << c.what;
        EXPECT_EQ(test::workingCopiesIn(b.folder), 0) << c.what;
    }
}

TEST(CompressionWriterRun, AnotherFileSystemInsideTheFolderIsLeftAlone) {
    test::WriterBench b;
    b.options.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 50); };
    const std::string data = test::sampleText(100000);
    b.plain("here.txt", data);
    const std::string mount = b.tree.makeDir("app/mount");
    // Each check inside answers with its own number, so the single comparison at the end tells
    // which one failed.
    const int code = test::runOnOwnTmpfs(mount, [&] {
        // Written once the mount is in place, so the file lands on the inner file system. Written
        // earlier, it would be hidden beneath the mount.
        const std::string inside = b.plain("mount/there.txt", data);
        const RunResult run = runOver(b, CompressionAction::compress, {folderOf(b.folder)});
        if (run.items.at(0).changedFiles != 1) return 10;
        if (!compressedAt(b.store, b.folder + "/here.txt")) return 11;
        if (compressedAt(b.store, inside) || test::readReal(inside) != data) return 12;
        return 0;
    });
    // Some systems do not let a test create a mount namespace; that says nothing about the writer,
    // so the test is skipped.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are refused here";
    EXPECT_EQ(code, 0);
}

// The folder is swapped for a link to another one while its first file is
// encoded: nothing in the other folder is rewritten, and what stays behind
// in the moved folder is the original data, which the cleanup clears.
TEST(CompressionWriterRun, AFolderSwappedForALinkIsNotFollowed) {
    test::WriterBench b;
    b.options.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 50); };
    const std::string data = test::sampleText(120000);
    const std::string decoy = test::sampleText(120000, 9);
    b.plain("sub/x", data);
    b.plain("sub/y", data);
    // The decoys bear the same names as the real files, so a path looked up again through the link
    // would find something to rewrite. Their different text makes any mix-up show.
    b.plain("elsewhere/x", decoy);
    b.plain("elsewhere/y", decoy);
    const std::string sub = b.folder + "/sub";
    b.codec.onEncode = [&](int call) {
        // The folder is moved at the first encode only, as sub is a link from then on.
        if (call != 1) return;
        ASSERT_EQ(::rename(sub.c_str(), (b.folder + "/moved").c_str()), 0);
        ASSERT_EQ(::symlink("elsewhere", sub.c_str()), 0);
    };
    const RunResult run = runOver(b, CompressionAction::compress, {folderOf(sub)});
    EXPECT_EQ(run.items.at(0).changedFiles, 0);
    for (const char* name : {"x", "y"}) {
        EXPECT_FALSE(compressedAt(b.store, b.folder + "/elsewhere/" + name)) << name;
        EXPECT_EQ(test::readReal(b.folder + "/elsewhere/" + name), decoy) << name;
        EXPECT_EQ(test::readThrough(b.store, b.folder + "/moved/" + name), data) << name;
    }
    EXPECT_EQ(test::workingCopiesIn(b.folder + "/elsewhere"), 0);
    // The far cut-off makes copies from a moment ago old enough to clear. The call returns what it
    // kept, so an empty answer means that no copy needed keeping.
    EXPECT_TRUE(CompressionWriter::removeLeftovers({b.folder + "/moved"}, Date::distantFuture(), b.store).empty());
    EXPECT_EQ(test::namesIn(b.folder + "/moved"), (std::vector<std::string>{"x", "y"}));
}

// The folder is swapped for a link after its last look, right before the
// swap, and a file is planted in the link's target under the working
// copy's name: every call stays in the folder that was opened, so the
// other folder keeps its bytes and the moved folder's file is rewritten.
TEST(CompressionWriterRun, AFolderSwappedForALinkBeforeTheSwapCannotRedirectIt) {
    test::WriterBench b;
    const std::string data = test::sampleText(120000);
    const std::string decoy = test::sampleText(120000, 9);
    b.plain("sub/x", data);
    b.plain("elsewhere/x", decoy);
    const std::string sub = b.folder + "/sub";
    const std::string moved = b.folder + "/moved";
    const std::string elsewhere = b.folder + "/elsewhere";
    // Holds the working copy's name once the hook has run, and so also tells whether it ran.
    std::string planted;
    b.options.beforeSwap = [&](const std::string& path) {
        ASSERT_EQ(path, sub + "/x");
        ASSERT_TRUE(planted.empty());
        ASSERT_EQ(::rename(sub.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::symlink("elsewhere", sub.c_str()), 0);
        // The name is chosen during the run, so it has to be looked up in the moved folder before
        // the decoy can take it.
        for (const auto& name : test::namesIn(moved))
            if (name.starts_with(CompressionLeftovers::kWorkingPrefix)) planted = name;
        ASSERT_FALSE(planted.empty());
        b.tree.writeFile("app/elsewhere/" + planted, "planted");
    };
    const RunResult run = runOver(b, CompressionAction::compress, {folderOf(sub)});
    // If the hook never ran, the folder was never swapped and the checks below would prove
    // nothing.
    ASSERT_FALSE(planted.empty());
    EXPECT_EQ(run.items.at(0).changedFiles, 1);
    EXPECT_EQ(run.items.at(0).failureCount, 0);
    EXPECT_EQ(test::readReal(elsewhere + "/x"), decoy);
    EXPECT_FALSE(compressedAt(b.store, elsewhere + "/x"));
    EXPECT_EQ(test::readReal(elsewhere + "/" + planted), "planted");
    EXPECT_TRUE(compressedAt(b.store, moved + "/x"));
    EXPECT_EQ(test::readThrough(b.store, moved + "/x"), data);
    // Only x is left, so the working copy was both swapped in and cleaned up inside the folder
    // that had been opened.
    EXPECT_EQ(test::namesIn(moved), std::vector<std::string>{"x"});
}

// A crash after each store call of one rewrite in turn: the path always
// reads the original bytes and at most one working copy is left. The
// cleanup deletes it while it is unfinished (marked) or holds the same
// data as the file; only a copy stopped inside its metadata copy, no
// longer marked and not yet alike, is kept beside the file.
TEST(CompressionWriterRun, AStopAfterAnyStoreCallLeavesTheOriginalReadable) {
    for (const auto action : {CompressionAction::compress, CompressionAction::uncompress}) {
        const char* direction = action == CompressionAction::compress ? "compress" : "uncompress";
        const std::string data = test::sampleText(150000);
        int stops = 0;
        bool finished = false;
        // Each round lets the rewrite get one call further, until it completes. The limit of 400
        // only keeps a rewrite that never completes from looping forever.
        for (long k = 0; k < 400 && !finished; ++k) {
            const std::string at = std::string(direction) + " stopped after call " + std::to_string(k);
            // A new bench for each round, as the stopped rewrite before it may have left a changed
            // folder.
            test::WriterBench b(action);
            const std::string path =
                action == CompressionAction::compress ? b.plain("file", data) : b.compressed("file", data);
            // The entry and the device are fetched before the count starts, so that only calls
            // made by the rewrite are numbered.
            const auto entry = test::listed(b.store, b.folder, "file");
            const std::uint64_t device = b.device();
            // The stop ends the whole process, so the rewrite runs in a child and the parent
            // inspects what is left on disk.
            const int code = test::runInChild([&] {
                b.store.stopAfter(k);
                const auto outcome =
                    action == CompressionAction::compress
                        ? b.writer->compress(entry, path, b.folder, device, true, K::homebrew)
                        : b.writer->uncompress(entry, path, b.folder, device, true, K::homebrew);
                // A rewrite that ends in another way gives 1, which is neither success nor the
                // stop code, and fails the assertion below.
                return outcome.kind == CompressionFileWriter::Outcome::Kind::rewritten ? 0 : 1;
            });
            if (code == 0) {
                finished = true;
            } else {
                ASSERT_EQ(code, EmulatedDecmpfsStore::kStoppedExitCode) << at;
                ++stops;
            }
            EXPECT_EQ(test::readThrough(b.store, path), data) << at;
            std::vector<std::string> leftovers;
            for (const auto& name : test::namesIn(b.folder))
                if (name != "file") leftovers.push_back(name);
            ASSERT_LE(leftovers.size(), 1u) << at;
            bool deletable = true;
            if (!leftovers.empty()) {
                const std::string leftover = b.folder + "/" + leftovers[0];
                // The token is the sixteen characters right after the prefix.
                const std::string token = leftovers[0].substr(CompressionLeftovers::kWorkingPrefix.size(), 16);
                // Has to be worked out before the cleanup, which may delete or rename the copy.
                // Either reason is enough to let it go.
                deletable = CompressionLeftovers::isMarked(leftover, token, b.store) ||
                            CompressionLeftovers::holdSameData(leftover, path, b.store);
            }
            const auto kept = CompressionWriter::removeLeftovers({b.folder}, Date::distantFuture(), b.store);
            if (deletable) {
                EXPECT_TRUE(kept.empty()) << at;
                EXPECT_EQ(test::namesIn(b.folder), std::vector<std::string>{"file"}) << at;
            } else {
                // A copy that is kept gets a name users can recognise: for "file" it becomes
                // "file.dravik-original".
                EXPECT_EQ(kept, std::vector<std::string>{path + ".dravik-original"}) << at;
            }
            EXPECT_EQ(test::readThrough(b.store, path), data) << at;
            // Only a completed rewrite has a known state; a stop can fall on either side of the
            // swap.
            if (finished) {
                EXPECT_EQ(compressedAt(b.store, path), action == CompressionAction::compress) << at;
            }
        }
        EXPECT_TRUE(finished) << direction;
        // Guards against an empty test: if the stop never took effect, the first round would
        // finish and the loop would end without having tried a single one.
        EXPECT_GT(stops, 20) << direction << ": every store call of the rewrite is a stop";
    }
}

}  // namespace
}  // namespace dravik
