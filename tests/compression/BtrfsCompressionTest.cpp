// Compression on a real Btrfs volume, made on a loop device of the test's
// own: which volumes it is offered on, what an estimate and a run come to
// beside compsize, what a kill at any store call of a rewrite leaves, which
// files are left as they were and why, and what the receipt and the page
// say was measured and what estimated.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "BtrfsVolume.h"
#include "ChildProcess.h"
#include "CompressionModelTesting.h"
#include "LoopDisk.h"
#include "MissingTool.h"
#include "compression/CompressPagePresentation.h"
#include "compression/CompressionFolderMeasurer.h"
#include "platform/FaultInjection.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

using K = CompressionLocationKind;
using R = CompressionSkipReason;
namespace fs = std::filesystem;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// end the test itself. It comes first in each test, before a BtrfsVolume is made. The `tool` flag
// sends the skip through DRAVIK_SKIP_MISSING_TOOL instead of a plain GTEST_SKIP.
#define DRAVIK_NEED_BTRFS()                                                   \
    do {                                                                      \
        bool tool = false;                                                    \
        if (const auto why = test::BtrfsVolume::reason(&tool)) {              \
            if (tool) {                                                       \
                DRAVIK_SKIP_MISSING_TOOL() << *why;                           \
            }                                                                 \
            GTEST_SKIP() << *why;                                             \
        }                                                                     \
    } while (false)

const CompressedFileStore& store() { return CompressedFileStore::system(); }

CompressionEnvironment btrfsEnvironment() { return {.workers = 2}; }

// Every regular file under `root`, by its path below it, to its SHA-256.
std::map<std::string, std::string> hashes(const std::string& root) {
    // Comparing two of these maps covers names and contents at once: a lost file, a changed byte
    // or a forgotten working copy each make them differ. A hard-linked file appears under each of
    // its names.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::error_code error;
        // The link test comes first because is_regular_file follows links and would take a link to
        // a file for the file itself.
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
        out[fs::relative(entry.path(), root).string()] = Sha256::hexOf(test::readReal(entry.path().string()));
    }
    return out;
}

// The file is dated an hour back because runOver treats what changed in the last 60 seconds as
// recent and leaves it alone. The stream is a temporary, so it is flushed and closed before ageBy
// runs and cannot bring the time forward again.
std::string write(const std::string& path, std::string_view data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    test::ageBy(path, -3600);
    return path;
}

// With "always", cp fails where it cannot share the extents instead of quietly copying the data,
// so the two files are certain to share.
std::string reflink(const std::string& from, const std::string& to) {
    test::runOrThrow({"cp", "--reflink=always", from, to});
    test::ageBy(to, -3600);
    return to;
}

// The first bytes of this test program: real machine code and tables.
std::string machineCode(std::size_t size) {
    // Cut but never padded: a program smaller than `size` gives a shorter string, as trailing
    // zeros would compress far better than real code.
    std::string code = test::readReal("/proc/self/exe");
    code.resize(std::min(code.size(), size));
    return code;
}

// A toolchain's folder as a developer's disk holds one: text, machine
// code, an archive that is compressed already, small files, a reflink copy
// and a hard link.
std::string makeTools(const std::string& folder) {
    // The manual and the program are the two files that a run should change. The random bytes do
    // not shrink, small.conf at 4000 bytes already fits in one 4096-byte sector, and the licence
    // and linked pairs share their data.
    write(folder + "/share/doc/manual.txt", test::sampleText(3 << 20, 1));
    write(folder + "/bin/tool", machineCode(2 << 20));
    write(folder + "/lib/archive.tar.zst", test::randomBytes(1 << 20));
    write(folder + "/etc/small.conf", test::sampleText(4000, 2));
    write(folder + "/share/licence.txt", test::sampleText(200000, 3));
    reflink(folder + "/share/licence.txt", folder + "/share/licence-copy.txt");
    write(folder + "/lib/linked.txt", test::sampleText(300000, 4));
    ::link((folder + "/lib/linked.txt").c_str(), (folder + "/lib/link.txt").c_str());
    return folder;
}

// Looks at the inode's flag, while encoded() looks at how the extents are stored; the tests ask
// both, since a flag alone does not prove that the data was rewritten. A path that cannot be read
// also gives false, so the hash comparisons are what show that the file is still there.
bool compressedFlag(const std::string& path) {
    const auto status = store().statNoFollow(path, nullptr);
    return status && (status->flags & FileFlag::userCompressed);
}

bool encoded(const std::string& path) {
    int error = 0;
    auto file = store().openForReading(path, &error);
    const auto extents = file ? file->storedExtents(&error) : std::nullopt;
    return extents && extents->encoded;
}

// The writer's run with room to spare: the volumes here are far smaller
// than the 1 GiB the space ledger keeps free.
std::vector<CompressionRunItem> runOver(CompressionAction action, const std::vector<CompressionFolder>& folders,
                                        CompressionWriter::Options options = {}) {
    // Reports 1 TiB free unless the test brings its own function, so the ledger never holds a run
    // back here, not even on a volume that is really full.
    if (!options.freeSpace)
        options.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 40); };
    const DiskScanCancellation cancellation;
    return CompressionWriter::run(action, folders, {}, Date::now() - 60, cancellation, options, {}, btrfsEnvironment());
}

CompressionFolder folderOf(const std::string& path) { return test::folderAt(path, fs::path(path).filename(), K::toolchains); }

// A reason that never came up counts as 0 bytes, so a test can compare sums without looking for
// the key first.
std::int64_t skipped(const CompressionRunItem& item, R reason) {
    const auto it = item.skippedBytes.find(reason);
    return it == item.skippedBytes.end() ? 0 : it->second;
}

TEST(BtrfsCompression, OfferedOnlyWhereBtrfsCanBeWritten) {
    DRAVIK_NEED_BTRFS();
    test::BtrfsVolume volume;
    test::TempTree elsewhere;
    // A second view of the same volume, so the refusal has to come from the way it is mounted and
    // not from the kind of file system.
    const std::string readOnly = volume.readOnlyView();
    const std::string gone = volume.path("not-there");
    fs::create_directories(volume.path("home/ada"));
    // The machine's temporary folder may itself lie on Btrfs. The expectations for `elsewhere`
    // follow this answer; on any other file system the result must be otherFileSystem, not
    // readOnly or missing.
    const bool tempIsBtrfs = store().compressionSupport(elsewhere.root()) == CompressionSupport::fileSystem;
    const struct {
        const char* name;
        std::string path;
        CompressionSupport support;
    } cases[] = {
        {"a writable Btrfs volume", volume.root(), CompressionSupport::fileSystem},
        {"a folder on it", volume.path("home/ada"), CompressionSupport::fileSystem},
        {"the same volume mounted read-only", readOnly, CompressionSupport::readOnly},
        {"a path that is not there", gone, CompressionSupport::missing},
        {"ext4 (or whatever holds the temporary folder)", elsewhere.root(),
         tempIsBtrfs ? CompressionSupport::fileSystem : CompressionSupport::otherFileSystem},
    };
    for (const auto& c : cases) EXPECT_EQ(store().compressionSupport(c.path), c.support) << c.name;

    // The page over a model whose home lies on each.
    for (const auto& [home, offered] : {std::pair{volume.root(), true}, std::pair{readOnly, false},
                                        std::pair{elsewhere.root(), tempIsBtrfs}, std::pair{gone, false}}) {
        CompressionModel::Dependencies d;
        d.roots.home = home;
        d.executor = std::make_shared<test::ManualMainExecutor>();
        d.clock = std::make_shared<test::ManualClock>(Date::now());
        d.environment = btrfsEnvironment();
        // The executor is a manual one and nothing drives it before available() is read, so the
        // model has to know the answer as soon as it is created.
        const auto model = CompressionModel::create(d);
        EXPECT_EQ(model->available(), offered) << home;
        CompressPageInputs in;
        in.available = model->available();
        in.startupVolumeSelected = true;
        const auto page = present(in);
        const bool saysBtrfs = std::any_of(page.cards.begin(), page.cards.end(), [](const CompressPageCard& card) {
            const auto* state = std::get_if<CompressEmptyState>(&card);
            return state && state->title == "Compression needs a Btrfs volume.";
        });
        // Checked in both directions: the message must appear where compression is not offered,
        // and must not appear where it is.
        EXPECT_EQ(saysBtrfs, !offered) << home;
    }
}

TEST(BtrfsCompression, EstimateCompressAndUncompressKeepEveryFileAndAgreeWithCompsize) {
    DRAVIK_NEED_BTRFS();
    test::BtrfsVolume volume;
    const std::string tools = makeTools(volume.path("tools"));
    const auto before = hashes(tools);
    // Btrfs allocates extents when data is written back, so without this sync compsize would miss
    // what is still in memory. The later measurements sync first for the same reason.
    volume.sync();
    const auto start = test::compsize({tools});

    const DiskScanCancellation never;
    const auto estimate = CompressionEstimator::measure({folderOf(tools)}, {}, never, {}, btrfsEnvironment()).at(0);
    ASSERT_TRUE(estimate.finished);
    EXPECT_GT(estimate.savedBytes, 3 << 20) << "the manual and the machine code";
    const auto shared = estimate.skippedBytes.find(R::shared);
    ASSERT_NE(shared, estimate.skippedBytes.end());
    // Both names of a pair count, which makes at least 1,000,000 bytes. The check is a lower bound
    // because sizes may be rounded up to whole sectors: 200,000 bytes fill 49 sectors, or 200,704
    // bytes.
    EXPECT_GE(shared->second, 2 * 200000 + 2 * 300000) << "the reflinked pair and the hard-linked pair";
    EXPECT_GE(estimate.incompressibleBytes, 1 << 20) << "the archive";
    EXPECT_EQ(estimate.alreadyCompressedBytes, 0);

    const auto run = runOver(CompressionAction::compress, {folderOf(tools)}).at(0);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.changedFiles, 2) << "the manual and the machine code; nothing else was worth it";
    EXPECT_EQ(run.failureCount, 0) << run.firstFailure.value_or("");
    EXPECT_FALSE(run.estimatedSizes) << "root reads the extents";
    EXPECT_EQ(hashes(tools), before);
    for (const char* name : {"share/doc/manual.txt", "bin/tool"}) {
        EXPECT_TRUE(compressedFlag(tools + "/" + name)) << name;
        EXPECT_TRUE(encoded(tools + "/" + name)) << name;
    }
    EXPECT_FALSE(encoded(tools + "/lib/archive.tar.zst"));
    EXPECT_FALSE(encoded(tools + "/share/licence-copy.txt")) << "a reflink is left shared";

    volume.sync();
    const auto compressed = test::compsize({tools});
    const std::int64_t saved = start.disk - compressed.disk;
    // compsize counts a shared extent once, so this total would grow by about 200,000 bytes if the
    // rewrite had broken the reflink into two copies.
    EXPECT_EQ(compressed.uncompressed, start.uncompressed);
    // What the run measured is what compsize sees; the estimate is within
    // a tenth of it (it samples, and Btrfs packs whole sectors).
    EXPECT_NEAR(static_cast<double>(run.bytesBefore - run.bytesAfter), static_cast<double>(saved), 16384.0);
    EXPECT_NEAR(static_cast<double>(estimate.savedBytes), static_cast<double>(saved), 0.1 * static_cast<double>(saved));

    const auto again = CompressionEstimator::measure({folderOf(tools)}, {}, never, {}, btrfsEnvironment()).at(0);
    EXPECT_EQ(again.savedBytes, 0);
    // Files already compressed count with their full length, not their size on disk: 3 MiB of
    // manual and 2 MiB of machine code. The bound therefore needs a test program of at least 2
    // MiB.
    EXPECT_GE(again.alreadyCompressedBytes, 5 << 20);

    const auto back = runOver(CompressionAction::uncompress, {folderOf(tools)}).at(0);
    // The same two files as before: uncompressing leaves alone what was never compressed.
    EXPECT_EQ(back.changedFiles, 2);
    EXPECT_EQ(back.failureCount, 0) << back.firstFailure.value_or("");
    EXPECT_EQ(hashes(tools), before);
    for (const char* name : {"share/doc/manual.txt", "bin/tool"}) {
        EXPECT_FALSE(compressedFlag(tools + "/" + name)) << name;
        EXPECT_FALSE(encoded(tools + "/" + name)) << name;
    }
    volume.sync();
    EXPECT_NEAR(static_cast<double>(test::compsize({tools}).disk), static_cast<double>(start.disk), 65536.0);
    for (const auto& [name, hash] : hashes(tools))
        EXPECT_FALSE(fs::path(name).filename().string().starts_with(".dravik-compress-")) << name;
}

// Kills the process at the k-th call of the platform layer on a path.
class KillAt final : public fault::Injector {
public:
    explicit KillAt(long k) : m_left(k) {}
    // SIGKILL cannot be caught, so no destructor or clean-up of the writer runs and the folder
    // stays exactly as the calls before this one left it. The 0 lets a call that is not the k-th
    // go ahead.
    int before(fault::Operation, const std::string&) override {
        if (--m_left == 0) ::kill(::getpid(), SIGKILL);
        return 0;
    }

private:
    long m_left;
};

TEST(BtrfsCompression, AKillAtAnyCallOfARewriteLeavesTheFileWholeAndOnlyOurCopyBehind) {
    DRAVIK_NEED_BTRFS();
    test::BtrfsVolume volume;
    const std::string folder = volume.path("tools");
    const std::string path = write(folder + "/manual.txt", test::sampleText(600000, 5));
    const std::string neighbour = write(folder + "/notes.txt", test::sampleText(50000, 6));
    const auto original = hashes(folder);
    const SafePathPolicy::PreparedExclusions excluded{std::vector<std::string>{}};
    CompressionSpace space{[](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 40); }};
    const DiskScanCancellation cancellation;
    const CompressionWriter::Options options;
    const auto env = btrfsEnvironment();
    const std::string data = test::readReal(path);
    // Runs a whole rewrite in the test's own process, with no injector, to bring the file back to
    // the compressed state between two cut points. It lists the file anew each time, because a
    // rewrite puts another file under the same name.
    const auto rewrite = [&](CompressionAction action) {
        CompressionFileWriter writer(action, excluded, space, Date::now() - 3600, cancellation, options, env);
        const auto entry = test::listed(store(), folder, "manual.txt");
        const std::uint64_t device = store().statNoFollow(folder, nullptr)->device;
        return action == CompressionAction::compress
                   ? writer.compress(entry, path, folder, device, true, K::toolchains)
                   : writer.uncompress(entry, path, folder, device, true, K::toolchains);
    };

    // The order matters: the compress pass ends with an uninterrupted rewrite, and the compressed
    // file it leaves is what the uncompress pass starts from.
    for (const auto action : {CompressionAction::compress, CompressionAction::uncompress}) {
        const bool compressing = action == CompressionAction::compress;
        const char* direction = compressing ? "compress" : "uncompress";
        bool finished = false;
        int kills = 0;
        // Each k cuts one call later than the last, until a child gets through the whole rewrite
        // before its k-th call and exits with 0. The limit of 400 only keeps the loop from running
        // on if that never happens; `finished` then fails the test.
        for (long k = 1; !finished && k < 400; ++k) {
            const std::string at = std::string(direction) + " killed at call " + std::to_string(k);
            const auto entry = test::listed(store(), folder, "manual.txt");
            const std::uint64_t device = store().statNoFollow(folder, nullptr)->device;
            const int code = test::runInChild([&] {
                CompressionFileWriter writer(action, excluded, space, Date::now() - 3600, cancellation, options, env);
                KillAt killer(k);
                // Installed after the listing and the writer's construction, so k = 1 is the first
                // call of the rewrite itself. It is taken out again before `killer` goes out of
                // scope.
                fault::install(&killer);
                const auto outcome = compressing ? writer.compress(entry, path, folder, device, true, K::toolchains)
                                                 : writer.uncompress(entry, path, folder, device, true, K::toolchains);
                fault::install(nullptr);
                return outcome.kind == CompressionFileWriter::Outcome::Kind::rewritten ? 0 : 1;
            });
            if (code == 0) {
                finished = true;
            } else {
                // A child ended by SIGKILL reports 128 + 9 = 137. A rewrite that was refused exits
                // with 1 and fails here, so it cannot pass for a kill.
                ASSERT_EQ(code, 128 + SIGKILL) << at;
                ++kills;
            }
            std::vector<std::string> leftovers;
            for (const auto& name : test::namesIn(folder))
                if (name != "manual.txt" && name != "notes.txt") leftovers.push_back(name);
            ASSERT_LE(leftovers.size(), 1u) << at;
            EXPECT_TRUE(leftovers.empty() || leftovers[0].starts_with(".dravik-compress-")) << at;
            // A copy killed before it was marked as ours cannot be told from
            // a file of the person's unless it holds the same bytes: it is
            // kept beside the file as its second version, never deleted.
            bool ours = true;
            if (!leftovers.empty()) {
                const std::string leftover = folder + "/" + leftovers[0];
                // The name is the prefix followed by a token of 16 characters, which the mark is
                // compared with. This has to be settled before removeLeftovers runs, as that
                // deletes the copy or gives it another name.
                const std::string token = leftovers[0].substr(CompressionLeftovers::kWorkingPrefix.size(), 16);
                ours = CompressionLeftovers::isMarked(leftover, token, store()) ||
                       CompressionLeftovers::holdSameData(leftover, path, store());
            }
            const auto kept = CompressionWriter::removeLeftovers({folder}, Date::distantFuture());
            EXPECT_EQ(kept, ours ? std::vector<std::string>{} : std::vector<std::string>{path + ".dravik-original"})
                << at;
            for (const auto& version : kept) ::unlink(version.c_str());
            EXPECT_EQ(test::namesIn(folder), (std::vector<std::string>{"manual.txt", "notes.txt"})) << at;
            // Holds on both sides of the swap: whether the file was exchanged or not, its name
            // leads to the same bytes.
            EXPECT_EQ(hashes(folder), original) << at;
            if (finished) {
                EXPECT_EQ(compressedFlag(path), compressing) << at;
            } else if (compressedFlag(path) == compressing) {
                // Killed after the swap: done, so it is put back for the
                // next cut point.
                if (compressing) {
                    // Unlinked first, because writing over the file would keep its inode and with
                    // it the compression flag, and the next pass would start from a file that is
                    // already done.
                    ASSERT_EQ(::unlink(path.c_str()), 0);
                    write(path, data);
                } else {
                    ASSERT_EQ(rewrite(CompressionAction::compress).kind,
                              CompressionFileWriter::Outcome::Kind::rewritten) << at;
                }
            }
        }
        EXPECT_TRUE(finished) << direction;
        // Guards the test itself: if the rewrite's calls did not reach the injector, the first
        // child would finish at once and nothing would have been cut.
        EXPECT_GT(kills, 20) << direction << ": every call of the rewrite is a cut point";
    }
    EXPECT_FALSE(compressedFlag(neighbour));
}

TEST(BtrfsCompression, FilesThatMustStayAsTheyAreAreLeftWithTheirReason) {
    DRAVIK_NEED_BTRFS();
    test::BtrfsVolume volume;
    const std::string folder = volume.path("tools");
    const std::string text = test::sampleText(400000, 7);
    write(folder + "/plain.txt", text);
    write(folder + "/held.txt", text);
    write(folder + "/hard.txt", text);
    ::link((folder + "/hard.txt").c_str(), (folder + "/hard-link.txt").c_str());
    write(folder + "/source.txt", text);
    reflink(folder + "/source.txt", folder + "/copy.txt");
    write(folder + "/changing.txt", text);
    // A subvolume has a device number of its own, so the run over the outer folder stops at it.
    // beyond.txt stays as it is and is in none of the sums below.
    volume.btrfs({"subvolume", "create", folder + "/inner"});
    write(folder + "/inner/beyond.txt", text);
    write(folder + "/recent.txt", text);
    // Replaces the hour set by write() with 10 seconds, which falls inside the 60 seconds that
    // runOver counts as recent.
    test::ageBy(folder + "/recent.txt", -10);
    const auto before = hashes(folder);

    // Nothing is written through this descriptor and the file's time stays an hour old, so the
    // open writer alone is the reason to skip it. It has to stay open until the run is over.
    const int writer = ::open((folder + "/held.txt").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    CompressionWriter::Options options;
    // Called when the new copy is made but not yet exchanged. That copy lacks "more", so going
    // ahead with the exchange would lose the change; the expected hash below includes it.
    options.beforeSwap = [&](const std::string& path) {
        if (path.ends_with("/changing.txt")) std::ofstream(path, std::ios::app) << "more";
    };
    const auto item = runOver(CompressionAction::compress, {folderOf(folder)}, options).at(0);
    ::close(writer);

    // 400,000 bytes need 98 sectors of 4096, so `one` is 401,408 bytes.
    const std::int64_t one = (400000 + 4095) / 4096 * 4096;  // in whole sectors
    EXPECT_EQ(item.changedFiles, 1) << "plain.txt alone; " << item.failureCount << " failed: "
                                    << item.firstFailure.value_or("");
    EXPECT_EQ(skipped(item, R::recentlyChanged), 2 * one) << "held open for writing, and changed a moment ago";
    EXPECT_EQ(skipped(item, R::shared), 4 * one) << "the hard-linked pair and the reflinked pair";
    EXPECT_EQ(skipped(item, R::changed), one) << "changed at the exchange";
    EXPECT_TRUE(compressedFlag(folder + "/plain.txt"));
    for (const char* name : {"held.txt", "hard.txt", "source.txt", "copy.txt", "inner/beyond.txt", "recent.txt"})
        EXPECT_FALSE(compressedFlag(folder + "/" + name)) << name;
    auto expected = before;
    expected["changing.txt"] = Sha256::hexOf(text + "more");
    EXPECT_EQ(hashes(folder), expected) << "every file as it was, the one changed with its change";

    // A read-only snapshot: every file lies in a folder nobody may write.
    volume.btrfs({"subvolume", "snapshot", "-r", folder + "/inner", volume.path("snapshot")});
    // Here the snapshot is the folder being run over, so beyond.txt lies on the folder's own
    // device and is reached. It is the single file in there, hence one file's bytes under
    // notYours.
    const auto frozen = runOver(CompressionAction::compress, {folderOf(volume.path("snapshot"))}).at(0);
    EXPECT_EQ(frozen.changedFiles, 0);
    EXPECT_EQ(skipped(frozen, R::notYours), one);

    // A disk too full for the working copy: filled up to its last bytes.
    const std::string manual = write(volume.path("full/manual.txt"), test::sampleText(1 << 20, 8));
    {
        const int filler = ::open(volume.path("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(1 << 20, 'x');
        // Writes 1 MiB at a time until a write falls short, then goes on with 256, 64, 16 and 4
        // KiB to use up the gaps that the larger writes could not fill. The manual was written
        // before this, while there was still room, and the filler lies outside the folder that is
        // run over.
        for (std::size_t size = block.size(); size >= 4096; size /= 4)
            while (::write(filler, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        ::fsync(filler);
        ::close(filler);
    }
    // runOver still reports 1 TiB free, so the run is stopped by the full volume itself and not by
    // the check made beforehand.
    const auto full = runOver(CompressionAction::compress, {folderOf(volume.path("full"))}).at(0);
    EXPECT_TRUE(full.outOfSpace);
    EXPECT_EQ(full.changedFiles, 0);
    EXPECT_EQ(full.firstFailure.value_or(""), "The disk is full.");
    EXPECT_EQ(test::readReal(manual), test::sampleText(1 << 20, 8));
    EXPECT_EQ(test::workingCopiesIn(volume.path("full")), 0);
}

TEST(BtrfsCompression, WithoutPrivilegesSizesAreEstimatedAndUnreadableFilesLeft) {
    DRAVIK_NEED_BTRFS();
    test::BtrfsVolume volume;
    const std::string folder = volume.path("tools");
    write(folder + "/manual.txt", test::sampleText(1 << 20, 9));
    write(folder + "/secret.txt", test::sampleText(1 << 20, 10));
    ::chmod((folder + "/secret.txt").c_str(), 0200);
    // The folder changes hands too, because the rewrite needs to create its working copy there.
    // The mode 0200 denies reading to the owner, so secret.txt must belong to the user that the
    // run works as.
    for (const auto& path : {folder, folder + "/manual.txt", folder + "/secret.txt"})
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // Taken as root, who can read secret.txt whatever its mode.
    const auto before = hashes(folder);
    // 1: compressed, estimated, the unreadable one left; the exit code says which failed.
    const int code = test::runAsNobody([&] {
        const auto item = runOver(CompressionAction::compress, {folderOf(folder)}).at(0);
        // The checks run in another process, so the exit code carries the result: 10 means that no
        // file was changed and 12 that both were, while 2, 3 and 4 name the later checks.
        if (item.changedFiles != 1) return 10 + static_cast<int>(item.changedFiles);
        if (!item.estimatedSizes) return 2;
        if (skipped(item, R::unreadable) <= 0) return 3;
        if (item.bytesAfter >= item.bytesBefore / 4) return 4;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(compressedFlag(folder + "/manual.txt"));
    EXPECT_FALSE(compressedFlag(folder + "/secret.txt"));
    EXPECT_EQ(hashes(folder), before);
}

// The model over a home on the volume with one toolchain.
class BtrfsCompressionModel : public test::CompressionModelBench {};

TEST_F(BtrfsCompressionModel, TheReceiptAndThePageTellWhatWasMeasured) {
    DRAVIK_NEED_BTRFS();
    test::BtrfsVolume volume(std::uint64_t{3} << 30);  // room for the ledger's 1 GiB margin (sparse)
    const std::string toolchain = volume.path("home/.nvm/versions/node/20.11.0");
    makeTools(toolchain);
    test::ageTree(volume.path("home"), -3600);
    const auto before = hashes(toolchain);
    auto d = dependencies();
    d.roots.home = volume.path("home");
    // No applications, so the toolchain is the one thing found and the list below has exactly one
    // entry.
    d.roots.applications = {};
    d.environment = btrfsEnvironment();
    model = CompressionModel::create(d);
    // The tasks belong to the model, so they are fetched again once the fixture's model has been
    // replaced.
    tasks = model->tasks();
    ASSERT_TRUE(model->available());

    model->start({});
    runUntilIdle();
    const auto items = model->compressible();
    ASSERT_EQ(items.size(), 1u);
    // Kept now, since the items describe the folder as it was before the run.
    const std::int64_t estimated = items[0].savedBytes;
    model->reviewCompression(items);
    ASSERT_TRUE(model->review().value());
    model->compress(*model->review().value(), {});
    runUntil([&] { return model->latestResult().value().has_value(); });
    // Lets the work that follows the result come to rest before the receipts are read back from
    // the defaults.
    settle();

    const CompressionReceipt receipt = *model->latestResult().value();
    ASSERT_TRUE(receipt.freedBytes);
    EXPECT_FALSE(receipt.sizesEstimated) << "root reads the extents";
    // The free space grew by about what the receipt counts and the
    // estimate showed (metadata and commit timing move it a little).
    EXPECT_NEAR(static_cast<double>(*receipt.freedBytes), static_cast<double>(receipt.savedBytes()),
                0.1 * static_cast<double>(receipt.savedBytes()) + 262144);
    // Wider than the check before it, because the estimate adds its own sampling error. For an
    // estimate of 3,000,000 bytes, 450,000 + 262,144 = 712,144 bytes either way are accepted; the
    // fixed part matters most when little is saved.
    EXPECT_NEAR(static_cast<double>(*receipt.freedBytes), static_cast<double>(estimated),
                0.15 * static_cast<double>(estimated) + 262144);
    EXPECT_EQ(hashes(toolchain), before);

    const auto stored = json::decodeStandard<std::vector<CompressionReceipt>>(
        *defaults->data(std::string(CompressionDefaultsKey::receipts)));
    // The newest receipt comes first in the stored list, so front() is the one from this run.
    ASSERT_TRUE(stored && !stored->empty());
    EXPECT_EQ(stored->front().freedBytes, receipt.freedBytes);

    const auto lines = compressResultLines(receipt, true);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Measured: the disk’s free space grew by ");
    }));
    // The free space was measured and the sizes were read from the extents, so nothing on the page
    // may be called an estimate.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Estimated:");
    }));
}

}  // namespace
}  // namespace dravik
