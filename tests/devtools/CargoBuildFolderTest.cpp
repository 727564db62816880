/*
 * Exercises the analysis of a Cargo target folder on real temporary trees: recognising the folder,
 * finding its profiles, grouping outputs by build hash and telling old copies from kept ones. The
 * fixture lays out builds with a chosen age in hours, analyze reads them back, and expected sizes
 * come from stat calls on the same files. Further tests inject read errors and stop requests, to
 * separate folders that merely yield less from runs that must throw. The last ones cover the
 * listing helper and the summary text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stop_token>

#include "CargoTargetFixture.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "core/FileInspection.h"
#include "devtools/CargoBuildFolder.h"
#include "devtools/DeveloperToolScanner.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::CargoTarget;
using test::TempTree;

// Both tag files below begin with this signature, so what follows it decides whether the tag
// counts as Cargo's.
constexpr std::string_view kTag = "Signature: 8a477f597d28d172789f06886806bc55\n";

// A later copy with the same key would replace an earlier one here, so this shows the names given
// and not the number of copies.
std::map<std::string, std::string> crateByKey(const CargoBuildFolder::Analysis& a) {
    std::map<std::string, std::string> out;
    for (const auto& c : a.copies) out[c.key] = c.crate;
    return out;
}

// The path must exist, since the stat result is used without a check. Reading sizes from the disk
// keeps the expected sums independent of the file system's block size.
std::int64_t allocated(const std::string& path) { return statNoFollow(path)->allocatedSize; }

// The measured bytes of one build laid out by CargoTarget::build.
std::int64_t buildBytes(const CargoTarget& target, const std::string& crate, const std::string& hash) {
    // Four sizes make up a build: the fingerprint folder itself, the output file in it, and the
    // two files in deps.
    const std::string fingerprint = target.path("debug/.fingerprint/" + crate + "-" + hash);
    return allocated(fingerprint) + allocated(fingerprint + "/output") +
           allocated(target.path("debug/deps/lib" + crate + "-" + hash + ".rlib")) +
           allocated(target.path("debug/deps/" + crate + "-" + hash + ".d"));
}

TEST(CargoBuildFolder, RecognisesTargetFoldersByMarkerFileOrCargoTag) {
    TempTree t;
    t.writeFile("marker/.rustc_info.json", "{}");
    // The marker has to be a regular file: neither a folder of that name nor a link to a good file
    // is enough.
    t.makeDir("marker-folder/.rustc_info.json");
    t.writeFile("linked-marker/real.json", "{}");
    t.symlink("real.json", "linked-marker/.rustc_info.json");
    // The odd capitals show that the tool name in the tag is matched without regard to case.
    t.writeFile("tagged/CACHEDIR.TAG", std::string(kTag) + "# This file is a cache directory tag created by CarGo.\n");
    t.writeFile("other-tag/CACHEDIR.TAG", std::string(kTag) + "# created by rustc-wrapper\n");
    // Opening a FIFO for reading normally blocks until a writer appears, so the check has to turn
    // it down without waiting.
    t.makeFifo("fifo-tag/CACHEDIR.TAG");
    t.makeDir("plain");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"marker", true},      {"marker-folder", false}, {"linked-marker", false}, {"tagged", true},
        {"other-tag", false},  {"fifo-tag", false},      {"plain", false},         {"missing", false},
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ(CargoBuildFolder::isTargetFolder(t.path(folder)), expected) << folder;
}

TEST(CargoBuildFolder, FindsProfilesButNeverHiddenLinkedOrCarrierFolders) {
    CargoTarget target;
    const auto& t = target.tree();
    target.profile("debug");
    target.profile("x86_64-unknown-linux-gnu/release");
    target.profile("aarch64-apple-darwin");  // a triple with its own fingerprint is the profile itself
    // Left out of the expected list: once a folder is itself a profile, the profiles below it are
    // not reported.
    target.profile("aarch64-apple-darwin/debug");
    target.profile(".hidden");
    // Its debug folder lies one level down, just like the release folder under the x86_64 triple,
    // so it would be listed if carrier folders were not left out.
    target.profile("demo old build copies/debug");
    t.writeFile(CargoTarget::rel("demo old build copies/Moved by Dravik.txt"), "note");
    t.symlink("debug", CargoTarget::rel("linked"));
    t.makeDir("elsewhere/.fingerprint");
    // Here the profile folder is real and its .fingerprint is the link, which is not enough to
    // make it a profile.
    t.symlink("../../elsewhere/.fingerprint", CargoTarget::rel("linked-fingerprint/.fingerprint"));
    // The byte 0xff cannot occur in UTF-8, and a folder with such a name is left out.
    target.profile("bad\xff");
    // The expected order is by name, not the order in which the folders were made.
    EXPECT_EQ(CargoBuildFolder::profiles(target.path()),
              (std::vector<std::string>{"aarch64-apple-darwin", "debug", "x86_64-unknown-linux-gnu/release"}));
}

TEST(CargoBuildFolder, GroupsOutputsByBuildHashAndNamesTheirCrates) {
    CargoTarget target;
    // Every crate gets a new build (hash f…) so that the older one is old
    // and shows in the result with the crate name it was given.
    target.build("debug", "serde", "0123456789abcdef", 48);
    target.build("debug", "serde", "ffffffffffffffff", 0);
    // The name is reported with underscores, so my-crate in a build folder and my_crate in deps
    // come out as one crate.
    target.folder("debug/build/my-crate-1111111111111111", 48);
    target.folder("debug/build/my-crate-fffffffffffffff1", 0);
    // The lib prefix is dropped for an .rlib, giving foo_bar, but kept for the file without an
    // extension below, giving libfoo.
    target.file("debug/deps/libfoo_bar-2222222222222222.rlib", 48);
    target.file("debug/deps/libfoo_bar-fffffffffffffff2.rlib", 0);
    target.file("debug/deps/libfoo-3333333333333333", 48);
    target.file("debug/deps/libfoo-fffffffffffffff3", 0);
    // Never outputs: an upper-case hash, a hash followed by "-", too short,
    // not UTF-8.
    target.file("debug/deps/upper-0123456789ABCDEF.rlib", 48);
    target.file("debug/deps/dash-4444444444444444-x", 48);
    target.file("debug/deps/a-55555", 48);
    target.file("debug/deps/\xfe\xff-6666666666666666.rlib", 48);

    // The map holds the four builds aged 48 hours; the new builds count as kept and the rejected
    // names do not show up at all.
    auto analysis = CargoBuildFolder::analyze(target.path(), true);
    EXPECT_EQ(crateByKey(analysis), (std::map<std::string, std::string>{
                                        {"debug/0123456789abcdef", "serde"},
                                        {"debug/1111111111111111", "my_crate"},
                                        {"debug/2222222222222222", "foo_bar"},
                                        {"debug/3333333333333333", "libfoo"},
                                    }));
    // One for each crate with a new build: serde, my_crate, foo_bar and libfoo.
    EXPECT_EQ(analysis.keptCrates, 4);
    // Copies are sorted by key, so the one whose hash starts with 0 comes first.
    const auto& serde = analysis.copies.front();
    ASSERT_EQ(serde.key, "debug/0123456789abcdef");
    std::vector<std::string> paths;
    for (const auto& e : serde.entries) paths.push_back(e.path);
    // A single copy joins the fingerprint folder and the deps files that carry the same hash, with
    // paths relative to the target and in sorted order.
    EXPECT_EQ(paths, (std::vector<std::string>{"debug/.fingerprint/serde-0123456789abcdef",
                                               "debug/deps/libserde-0123456789abcdef.rlib",
                                               "debug/deps/serde-0123456789abcdef.d"}));
    EXPECT_EQ(serde.profile, "debug");
    // Entry 1 is the .rlib, which the fixture dated 48 hours before its fixed present.
    EXPECT_EQ(serde.entries[1].modified, Date::since1970(CargoTarget::kNow - 48 * CargoTarget::kHour));
    EXPECT_TRUE(std::is_sorted(analysis.copies.begin(), analysis.copies.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(CargoBuildFolder, KeepsCopiesWithinTheGraceDayOrFeedingALinkedOutput) {
    struct Case {
        double hoursApart;
        bool linkedIntoProfile;
        bool olderIsOld;
    };
    // At 23 hours apart the older build is within the grace day and stays. At 25 hours it is old,
    // unless its output is also linked into the profile folder.
    for (const Case& c : {Case{23, false, false}, Case{25, false, true}, Case{25, true, false}}) {
        CargoTarget target;
        target.build("debug", "app", "aaaaaaaaaaaaaaaa", 0);
        target.build("debug", "app", "bbbbbbbbbbbbbbbb", c.hoursApart);
        // Cargo hard links finished outputs from deps into the profile folder; this gives the
        // older library such a second name.
        if (c.linkedIntoProfile)
            target.tree().hardLink(CargoTarget::rel("debug/deps/libapp-bbbbbbbbbbbbbbbb.rlib"),
                                   CargoTarget::rel("debug/app"));
        auto analysis = CargoBuildFolder::analyze(target.path(), true);
        SCOPED_TRACE(c.hoursApart);
        SCOPED_TRACE(c.linkedIntoProfile);
        EXPECT_EQ(analysis.keptCrates, 1);
        // This must be an assertion that stops the test, because the old case reads the first copy
        // below.
        ASSERT_EQ(analysis.copies.size(), c.olderIsOld ? 1u : 0u);
        const auto newer = buildBytes(target, "app", "aaaaaaaaaaaaaaaa");
        const auto older = buildBytes(target, "app", "bbbbbbbbbbbbbbbb");
        if (c.olderIsOld) {
            EXPECT_EQ(analysis.copies[0].key, "debug/bbbbbbbbbbbbbbbb");
            EXPECT_EQ(analysis.oldBytes(), older);
            // Old and kept bytes split the total: the older build leaves the kept sum and nothing
            // is counted on both sides.
            EXPECT_EQ(analysis.keptBytes, newer);
        } else {
            EXPECT_EQ(analysis.keptBytes, newer + older);
        }
    }
}

TEST(CargoBuildFolder, JudgesIncrementalFoldersOnlyAgainstTheirOwnCrate) {
    CargoTarget target;
    target.build("release", "tool", "aaaaaaaaaaaaaaaa", 0);
    // Names are split at the last dash, so this folder and the next both belong to tool. They are
    // 30 hours apart, more than the grace day, which makes 0abc old.
    target.folder("release/incremental/tool-1x2y", 0);
    target.folder("release/incremental/tool-0abc", 30);
    target.folder("release/incremental/Other-Name-3zz", 40);  // alone in its group: stays
    target.folder("release/incremental/-leading", 50);        // no name before the last "-": skipped
    target.folder("release/incremental/nodash", 50);

    auto analysis = CargoBuildFolder::analyze(target.path(), true);
    ASSERT_EQ(analysis.copies.size(), 1u);
    const auto& old = analysis.copies[0];
    EXPECT_EQ(old.key, "release/incremental/tool-0abc");
    // The prefix keeps incremental folders apart from the crate tool, whose single build in deps
    // is judged separately.
    EXPECT_EQ(old.crate, "incremental:tool");
    ASSERT_EQ(old.entries.size(), 1u);
    EXPECT_EQ(old.entries[0].path, "release/incremental/tool-0abc");
    EXPECT_EQ(old.entries[0].files, 1);  // the folder's one file
    EXPECT_EQ(analysis.keptCrates, 1);   // incremental groups are not crates
}

TEST(CargoBuildFolder, CountsAFileLinkedFromTwoOldCopiesOnce) {
    CargoTarget target;
    target.build("debug", "dup", "aaaaaaaaaaaaaaaa", 0);
    target.file("debug/deps/libdup-bbbbbbbbbbbbbbbb.rlib", 48, 65536);
    // Two build hashes now name one inode, so adding up both entries would report the space twice.
    target.tree().hardLink(CargoTarget::rel("debug/deps/libdup-bbbbbbbbbbbbbbbb.rlib"),
                           CargoTarget::rel("debug/deps/libdup-cccccccccccccccc.rlib"));
    const auto bytes = allocated(target.path("debug/deps/libdup-bbbbbbbbbbbbbbbb.rlib"));

    auto analysis = CargoBuildFolder::analyze(target.path(), true);
    ASSERT_EQ(analysis.copies.size(), 2u);
    EXPECT_EQ(analysis.oldBytes(), bytes);
    // Files are counted by name, so both links count although their bytes count once.
    EXPECT_EQ(analysis.oldFiles(), 2);
    // Whichever name the listing met second carries no bytes.
    const auto& b = analysis.copies[0].entries[0];
    const auto& c = analysis.copies[1].entries[0];
    EXPECT_EQ(std::min(b.bytes, c.bytes), 0);
    EXPECT_EQ(b.files + c.files, 2);
    // Both copies belong to dup in the debug profile, which makes one crate.
    EXPECT_EQ(analysis.oldCrates(), 1);
}

TEST(CargoBuildFolder, WithoutMeasuringFoldersCarryNothingButFilesStillCount) {
    CargoTarget target;
    target.build("debug", "m", "aaaaaaaaaaaaaaaa", 0);
    target.build("debug", "m", "bbbbbbbbbbbbbbbb", 48);
    for (bool measuring : {true, false}) {
        auto analysis = CargoBuildFolder::analyze(target.path(), measuring);
        ASSERT_EQ(analysis.copies.size(), 1u);
        const auto& entries = analysis.copies[0].entries;
        // The builds are 48 hours apart, so the older one is reported with or without measuring;
        // the flag changes sizes and not the choice of copies.
        const std::string fingerprint = target.path("debug/.fingerprint/m-bbbbbbbbbbbbbbbb");
        EXPECT_EQ(entries[0].bytes, measuring ? allocated(fingerprint) + allocated(fingerprint + "/output") : 0);
        // The count covers the output file inside the folder but not the folder itself, and
        // without measuring the folder's contents are not counted.
        EXPECT_EQ(entries[0].files, measuring ? 1 : 0);
        // A plain file has its size even without measuring.
        EXPECT_EQ(entries[1].bytes, allocated(target.path("debug/deps/libm-bbbbbbbbbbbbbbbb.rlib")));
        EXPECT_EQ(entries[1].files, 1);
        // The identity is that of the fingerprint folder itself and is filled in both runs.
        EXPECT_EQ(analysis.copies[0].entries[0].identity.fileID, statNoFollow(fingerprint)->inode);
    }
}

TEST(CargoBuildFolder, EmptyUnreadableOrCancelledFolders) {
    TempTree t;
    t.makeDir("empty");
    auto nothing = CargoBuildFolder::analyze(t.path("empty"), true);
    EXPECT_TRUE(nothing.copies.empty());
    EXPECT_EQ(nothing.keptCrates, 0);
    EXPECT_EQ(nothing.keptBytes, 0);

    CargoTarget target;
    target.build("debug", "c", "aaaaaaaaaaaaaaaa", 0);
    target.build("debug", "c", "bbbbbbbbbbbbbbbb", 48);
    {
        test::FaultFs faults;
        // With deps unreadable, the library and the .d file drop out, yet the two fingerprint
        // folders are still enough to tell the old build from the new one.
        faults.failSubtree(target.path("debug/deps"), EACCES);
        auto analysis = CargoBuildFolder::analyze(target.path(), true);
        ASSERT_EQ(analysis.copies.size(), 1u);  // only the fingerprint is left to see
        EXPECT_EQ(analysis.copies[0].entries.size(), 1u);
        EXPECT_TRUE(CargoBuildFolder::names(target.path("debug/deps")).empty());
    }
    {
        test::FaultFs faults;
        // If the target itself cannot be opened the result is empty, and no exception is thrown.
        faults.fail(test::FaultFs::Operation::open, target.path(), EACCES);
        EXPECT_TRUE(CargoBuildFolder::analyze(target.path(), true).copies.empty());
    }

    std::stop_source stopped;
    stopped.request_stop();
    // A stop throws, unlike a read error, so a caller cannot mistake a cancelled run for a target
    // without old copies.
    EXPECT_THROW(CargoBuildFolder::analyze(target.path(), true, stopped.get_token()), CancellationError);
    // A stop that arrives inside the last walk must not yield partial sizes.
    target.folder("debug/incremental/c-zzz", 0);
    std::stop_source late;
    test::FaultFs faults;
    // The stop is requested as this folder is about to be opened, after the analysis has already
    // begun.
    faults.before(test::FaultFs::Operation::open, target.path("debug/incremental/c-zzz"),
                  [&] { late.request_stop(); });
    // This call goes through the shared scanner, which must let the cancellation out as well.
    EXPECT_THROW(DeveloperToolScanner::shared().analyze(target.path(), true, late.get_token()), CancellationError);
}

TEST(CargoBuildFolder, NamesAndIsDirectoryNeverFollowLinks) {
    TempTree t;
    t.writeFile("d/a", "");
    t.makeDir("d/b");
    t.symlink("b", "d/c");
    auto names = CargoBuildFolder::names(t.path("d"));
    // The listing promises no order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(CargoBuildFolder::names(t.path("d/c")).empty());
    EXPECT_TRUE(FileInspection::isRealFolder(t.path("d/b")));
    EXPECT_FALSE(FileInspection::isRealFolder(t.path("d/c")));
    EXPECT_FALSE(FileInspection::isRealFolder(t.path("d/a")));
    EXPECT_FALSE(FileInspection::isRealFolder(t.path("d/missing")));
}

TEST(CargoBuildFolder, SummaryCountsCopiesAndCratesWithGrouping) {
    // Crate names repeat in turn: three copies over two crates are c0, c1 and c0.
    auto copies = [](int count, int crates) {
        std::vector<BuildCopy> out;
        for (int i = 0; i < count; ++i)
            out.push_back(BuildCopy{"debug/" + std::to_string(i), "debug", "c" + std::to_string(i % crates), {}});
        return out;
    };
    EXPECT_EQ(CargoBuildFolder::summary(copies(1, 1)), "1 old copy of 1 crate");
    EXPECT_EQ(CargoBuildFolder::summary(copies(3, 2)), "3 old copies of 2 crates");
    EXPECT_EQ(CargoBuildFolder::summary(copies(1204, 37)), "1,204 old copies of 37 crates");
    auto twoProfiles = copies(2, 1);
    // Both copies are of c0, but in different profiles, and the summary counts such a pair as two
    // crates.
    twoProfiles[1].profile = "release";
    EXPECT_EQ(CargoBuildFolder::summary(twoProfiles), "2 old copies of 2 crates");
}

}  // namespace
}  // namespace dravik
