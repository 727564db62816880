// Working-copy names, and what the cleanup does with each kind of leftover
// an interrupted rewrite can leave: every case on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "ChildProcess.h"
#include "EmulatedDecmpfsStore.h"
#include "FaultFs.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "compression/CompressionLeftovers.h"
#include "compression/CompressionWriter.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

namespace L = CompressionLeftovers;
// Sixteen lower-case hex digits, the form the tokens of real working copies have. Names and
// markers use it by default, so a leftover marked without further arguments matches its own name.
constexpr std::string_view kToken = "0123456789abcdef";

const CompressedFileStore& store() { return CompressedFileStore::system(); }

// The first 8 hex digits of the SHA-256 of the bytes exactly as given. It does no Unicode
// normalisation, so it can show which form of a name L::hash really feeds to the digest.
std::string hashOfBytes(std::string_view bytes) { return Sha256::hexOf(bytes).substr(0, 8); }

// A failed assertion here leaves only this helper. It is recorded as a failure, but the calling
// test runs on with an unmarked file.
void mark(const std::string& path, std::string_view token = kToken) {
    ASSERT_EQ(store().setAttributeNoFollow(path, L::kMarker, token), 0);
}

TEST(CompressionLeftovers, WorkingNameCarriesTokenHashAndName) {
    EXPECT_EQ(L::workingName(kToken, "report.txt"),
              ".dravik-compress-0123456789abcdef-" + hashOfBytes("report.txt") + "-report.txt");
    // Decomposed and composed forms are one name.
    EXPECT_EQ(L::hash("Cafe\xcc\x81.txt"), L::hash("Caf\xc3\xa9.txt"));
    // Together with the line before, this settles which form is hashed: both spellings give the
    // hash of the composed bytes.
    EXPECT_EQ(L::hash("Caf\xc3\xa9.txt"), hashOfBytes("Caf\xc3\xa9.txt"));
    // Bytes that are no UTF-8 are hashed as they stand.
    EXPECT_EQ(L::hash("bad\xff"), hashOfBytes("bad\xff"));
}

// The name part may take up to 200 bytes, and the cut must not fall inside what a reader sees as
// one character. The part can therefore be shorter than 200, but never longer.
TEST(CompressionLeftovers, NamePartIsCutAtWholeCharacters) {
    // One byte short of the limit, so the character that follows decides the case. A two-byte
    // letter would end at 201 and is dropped. An "e" alone would fit, but its combining mark would
    // not, so both go.
    const std::string a199(199, 'a');
    // Three emoji of 4 bytes with two joiners of 3 between them, 18 bytes that form one character.
    // After 190 letters it would end at 208 and is left out whole; after 182 it ends at exactly
    // 200 and stays, and only the second one is cut.
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";  // 👨‍👩‍👧
    const struct {
        const char* what;
        std::string name;
        std::string part;
    } cases[] = {
        {"short names whole", "report.txt", "report.txt"},
        {"250 ASCII bytes", std::string(250, 'x'), std::string(200, 'x')},
        {"a two-byte letter across 200", a199 + "\xc3\xa9" + "z", a199},
        {"a letter with its combining mark", a199 + "e\xcc\x81", a199},
        {"a family emoji sequence", std::string(190, 'a') + family + family, std::string(190, 'a')},
        {"the sequence that fits", std::string(182, 'a') + family + family, std::string(182, 'a') + family},
        {"invalid bytes one character each", a199 + "\xff\xfe", a199 + "\xff"},
    };
    for (const auto& c : cases) {
        const std::string name = L::workingName(kToken, c.name);
        // The hash is taken over the full name, not the shortened part. That is what lets a cut
        // name be matched to its file again.
        const std::string head = ".dravik-compress-" + std::string(kToken) + "-" + L::hash(c.name) + "-";
        ASSERT_TRUE(name.starts_with(head)) << c.what;
        EXPECT_EQ(name.substr(head.size()), c.part) << c.what;
        EXPECT_LE(name.size(), head.size() + 200) << c.what;
    }
}

// One leftover in a folder beside "report.txt" (holding "current"), and
// what clearing it must do.
struct LeftoverCase {
    const char* what;
    // Makes the leftover in `folder`; answers its name.
    std::function<std::string(test::TempTree&, const std::string& folder)> make;
    // The kept name the call answers (relative to the folder), or "".
    std::string kept;
    // Whether the leftover is still at its name afterwards.
    bool stays;
};

// The working name for the default token. The same argument gives the same name each time, which
// tests use to put a second leftover in the place of one already cleared.
std::string working(std::string_view name = "report.txt") { return L::workingName(kToken, name); }

// Answers the name it was given so that table entries can return it directly. The mode is fixed at
// 0644 because it counts when a leftover is compared with its file; otherwise the result would
// hang on how the file was created.
std::string fileIn(test::TempTree& tree, const std::string& name, std::string_view contents) {
    const std::string path = tree.writeFile("folder/" + name, contents);
    ::chmod(path.c_str(), 0644);
    return name;
}

// Three outcomes are told apart. A leftover with the right marker, or with the same data as its
// file, is deleted. One that may hold the only copy of something is renamed to a kept name.
// Whatever does not fit the exact form of a working name, is not a regular file or is too new
// stays where it is.
TEST(CompressionLeftovers, EachKindOfLeftoverIsDeletedKeptOrLeftAlone) {
    const LeftoverCase cases[] = {
        {"a marked copy", [](auto& t, auto& f) {
             // The contents differ from "current", yet the copy is deleted: the marker says that
             // it was never finished, so no comparison is needed.
             const auto n = fileIn(t, working(), "unfinished");
             mark(f + "/" + n);
             return n;
         }, "", false},
        {"a marked copy whose file is gone", [](auto& t, auto& f) {
             const auto n = fileIn(t, working("gone.txt"), "unfinished");
             mark(f + "/" + n);
             return n;
         }, "", false},
        {"an upper-case token", [](auto& t, auto& f) {
             // Upper-case digits are accepted in a token, as long as the marker carries the same
             // token.
             const auto n = fileIn(t, L::workingName("0123456789ABCDEF", "report.txt"), "x");
             mark(f + "/" + n, "0123456789ABCDEF");
             return n;
         }, "", false},
        {"the same data as its file", [](auto& t, auto&) { return fileIn(t, working(), "current"); }, "", false},
        {"other data", [](auto& t, auto&) { return fileIn(t, working(), "previous"); },
         "report.txt.dravik-original", false},
        {"the same bytes with another mode", [](auto& t, auto& f) {
             // The bytes match but the mode is 0600 against 0644. The difference would be lost by
             // deleting, so the leftover is kept.
             const auto n = fileIn(t, working(), "current");
             ::chmod((f + "/" + n).c_str(), 0600);
             return n;
         }, "report.txt.dravik-original", false},
        {"another token's marker", [](auto& t, auto& f) {
             const auto n = fileIn(t, working(), "previous");
             // A marker counts only if it holds the token from the file's own name. With another
             // one the file is treated as unmarked and, since its data differs, is kept.
             mark(f + "/" + n, "fedcba9876543210");
             return n;
         }, "report.txt.dravik-original", false},
        {"a marker longer than 64 bytes", [](auto& t, auto& f) {
             const auto n = fileIn(t, working(), "previous");
             // 16 and 60 characters make 76, over the limit of 64. The value begins with the right
             // token, so accepting a prefix would wrongly delete the file.
             mark(f + "/" + n, std::string(kToken) + std::string(60, '0'));
             return n;
         }, "report.txt.dravik-original", false},
        {"the kept name taken", [](auto& t, auto&) {
             fileIn(t, "report.txt.dravik-original", "older");
             return fileIn(t, working(), "previous");
         }, "report.txt.dravik-original 2", false},
        {"every kept name taken", [](auto& t, auto&) {
             fileIn(t, "report.txt.dravik-original", "older");
             // With the plain kept name and the numbers 2 to 99 all in use there is nowhere left
             // to go. The leftover then stays under its working name, and no existing file is
             // overwritten.
             for (int n = 2; n <= 99; ++n) fileIn(t, "report.txt.dravik-original " + std::to_string(n), "older");
             return fileIn(t, working(), "previous");
         }, "", true},
        {"a file that vanished", [](auto& t, auto&) { return fileIn(t, working("vanished.txt"), "previous"); },
         "vanished.txt.dravik-original", false},
        {"the older form with a match", [](auto& t, auto&) {
             // This form has a token but neither hash nor name, so it cannot say which file it
             // belongs to. Its data is compared with the files beside it, and here report.txt
             // matches.
             return fileIn(t, ".dravik-compress-" + std::string(kToken), "current");
         }, "", false},
        {"the older form without one", [](auto& t, auto&) {
             // With no match and no name to go by, the kept name is made from the token instead.
             return fileIn(t, ".dravik-compress-" + std::string(kToken), "unknown");
         }, "Dravik copy 0123456789abcdef.dravik-original", false},
        {"a marked copy newer than the cut-off", [](auto& t, auto& f) {
             const auto n = fileIn(t, working(), "unfinished");
             mark(f + "/" + n);
             // An hour ahead lies beyond the cut-off of now plus 60 seconds used below. Age is
             // decisive even for a marked copy, which may belong to a rewrite still under way.
             t.setModified("folder/" + n, static_cast<double>(::time(nullptr) + 3600));
             return n;
         }, "", true},
        {"a token of 15 characters", [](auto& t, auto&) {
             return fileIn(t, ".dravik-compress-0123456789abcde-" + L::hash("report.txt") + "-report.txt", "p");
         }, "", true},
        {"a token holding g", [](auto& t, auto&) {
             // The name has the right length and a true hash, and fails only because g is no hex
             // digit.
             return fileIn(t, L::workingName("0123456789abcdeg", "report.txt"), "previous");
         }, "", true},
        {"no dash after the hash", [](auto& t, auto&) {
             return fileIn(t, ".dravik-compress-" + std::string(kToken) + "-" + L::hash("report.txt") + "report.txt",
                           "previous");
         }, "", true},
        {"an empty name part", [](auto& t, auto&) {
             return fileIn(t, ".dravik-compress-" + std::string(kToken) + "-" + L::hash("") + "-", "previous");
         }, "", true},
        {"a symbolic link", [](auto& t, auto&) {
             // The link leads to report.txt, whose data would match itself. Following it would
             // make the link look like a duplicate that can be deleted.
             t.symlink("report.txt", "folder/" + working());
             return working();
         }, "", true},
        {"a FIFO", [](auto& t, auto&) {
             t.makeFifo("folder/" + working());
             return working();
         }, "", true},
        {"a folder", [](auto& t, auto&) {
             t.makeDir("folder/" + working());
             return working();
         }, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        const std::string folder = tree.makeDir("folder");
        fileIn(tree, "report.txt", "current");
        const std::string name = c.make(tree, folder);
        // The cut-off lies a minute ahead so that leftovers made just now count as old enough to
        // be cleared.
        const auto answer = L::clear(name, folder, Date::now() + 60);
        // No answer stands both for deleted and for left alone, so this line cannot tell those two
        // apart. The check of the leftover's name that follows does.
        EXPECT_EQ(answer, c.kept.empty() ? std::nullopt : std::optional(folder + "/" + c.kept));
        EXPECT_EQ(pathExistsNoFollow(folder + "/" + name), c.stays);
        if (!c.kept.empty()) {
            EXPECT_TRUE(pathExistsNoFollow(folder + "/" + c.kept));
        }
        EXPECT_EQ(readRegularFile(folder + "/report.txt", 100), "current") << "the file itself is never touched";
    }
}

// The working name holds only the first 200 of the name's 245 bytes. The real file has to be found
// by looking for names with that beginning and the right hash.
TEST(CompressionLeftovers, ALongNameIsFoundAgainByPrefixAndHash) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("folder");
    const std::string longName = std::string(240, 'n') + ".data";  // 245 bytes
    fileIn(tree, longName, "current");
    // This neighbour begins with the same 200 letters and even holds the same data. Only the hash
    // rules it out.
    fileIn(tree, std::string(200, 'n') + "-other", "current");  // same prefix, another hash
    const std::string same = fileIn(tree, working(longName), "current");
    EXPECT_EQ(L::realName(std::string(200, 'n'), L::hash(longName), folder), longName);
    EXPECT_EQ(L::clear(same, folder, Date::now() + 60), std::nullopt);
    EXPECT_FALSE(pathExistsNoFollow(folder + "/" + same)) << "the same data: deleted";

    // Different data must be kept, but the kept name would pass 255 bytes.
    const std::string differing = fileIn(tree, working(longName), "previous");
    // The suffix .dravik-original adds 16 bytes to 245, which makes 261. The rename is not
    // possible, so keep answers nothing and must leave the leftover in place, where the next call
    // finds it again.
    EXPECT_EQ(L::keep(folder + "/" + differing, folder + "/" + longName), std::nullopt);
    EXPECT_EQ(L::clear(differing, folder, Date::now() + 60), std::nullopt);
    EXPECT_TRUE(pathExistsNoFollow(folder + "/" + differing)) << "nothing is lost";
}

// A compressed file and a plain one are equal if their contents are equal as the store presents
// them, however different the bytes on disk are.
TEST(CompressionLeftovers, SameDataIsJudgedOnTheBytesTheFileSystemPresents) {
    test::TempTree tree;
    test::EmulatedDecmpfsStore emulated(tree.root());
    std::string data(200000, '\0');
    // A pattern that repeats every 182 bytes and so compresses well. The fork is then clearly
    // different from the data.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i / 7) % 26);
    const std::string compressed = tree.path("compressed");
    ASSERT_EQ(emulated.writeCompressed(compressed, data), 0);
    const std::string plain = tree.writeFile("plain", data);
    ::chmod(plain.c_str(), 0600);
    EXPECT_TRUE(L::holdSameData(compressed, plain, emulated));
    // The same two files through the system store, which knows nothing of the emulation and reads
    // the fork as the contents.
    EXPECT_FALSE(L::holdSameData(compressed, plain, store())) << "the raw bytes are the fork";

    // Flips one bit at an offset beyond the second chunk, which ends at 131,072. The size stays
    // equal, so only a comparison that reads that far can see the difference.
    data[150000] ^= 1;
    const std::string changed = tree.writeFile("changed", data);
    ::chmod(changed.c_str(), 0600);
    EXPECT_FALSE(L::holdSameData(compressed, changed, emulated));
    // A file that is not there counts as different, which is the careful answer: a leftover is
    // deleted on equality.
    EXPECT_FALSE(L::holdSameData(compressed, tree.path("missing"), emulated));
    // The size passed in selects the files to compare. No file here has one byte, so nothing
    // matches, while 200,000 finds the plain file with the same contents.
    EXPECT_FALSE(L::matchesAFileBeside(compressed, 1, tree.root(), emulated));
    EXPECT_TRUE(L::matchesAFileBeside(compressed, 200000, tree.root(), emulated));
}

// Puts one leftover of each kind at different depths and another on a file system mounted inside
// the tree. The walk must reach the first three and stop at the mount.
TEST(CompressionLeftovers, RemovingLeftoversWalksTheTreeButNoOtherMount) {
    test::TempTree tree;
    const std::string root = tree.makeDir("root");
    tree.writeFile("root/a/report.txt", "current");
    tree.writeFile("root/a/b/data.bin", "current");
    const std::string marked = tree.writeFile("root/" + working(), "unfinished");
    mark(marked);
    const std::string same = tree.writeFile("root/a/" + working(), "current");
    const std::string differing = tree.writeFile("root/a/b/" + working("data.bin"), "previous");
    tree.makeDir("root/mount");

    // The result comes back as a number, so the body returns codes instead of using test
    // assertions: 10 means the file on the mount could not be made, 11 a wrong list of kept files,
    // 12 that the mount was entered, and 13 that a leftover in the tree survived.
    const int code = test::runOnOwnTmpfs(tree.path("root/mount"), [&] {
        // A leftover on the other file system: cleared if it were entered.
        const std::string inside = root + "/mount/" + working();
        int error = 0;
        auto file = store().createExclusive(inside, &error);
        if (!file) return 10;
        // Closes the file before the walk starts; only its entry in the folder is needed.
        file.reset();
        // The first root does not exist. It must neither stop the walk nor keep the second root
        // from being cleared.
        const auto kept = CompressionWriter::removeLeftovers({tree.path("gone"), root}, Date::now() + 60);
        // The list names only what was renamed to a kept name. The marked copy and the duplicate
        // are deleted without a mention.
        if (kept != std::vector<std::string>{root + "/a/b/data.bin.dravik-original"}) return 11;
        if (!pathExistsNoFollow(inside)) return 12;
        if (pathExistsNoFollow(marked) || pathExistsNoFollow(same) || pathExistsNoFollow(differing)) return 13;
        return 0;
    });
    // Creating a mount namespace needs rights that some environments withhold. That says nothing
    // about the cleanup, so the test is skipped rather than failed.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are refused here";
    EXPECT_EQ(code, 0);
}

// One folder refuses to be listed and its sibling must still be cleared.
TEST(CompressionLeftovers, AFolderThatCannotBeListedIsPassedOver) {
    test::TempTree tree;
    const std::string root = tree.makeDir("root");
    const std::string hidden = tree.writeFile("root/locked/" + working(), "unfinished");
    const std::string reached = tree.writeFile("root/open/" + working(), "unfinished");
    mark(hidden);
    mark(reached);
    test::FaultFs faults;
    // The fault is injected instead of taking away the folder's permissions, which would not stop
    // a process running as root.
    faults.fail(fault::Operation::list, tree.path("root/locked"), EACCES);
    // An empty list is expected either way, since marked copies are deleted and not kept. The two
    // checks that follow show which folder was really reached.
    EXPECT_TRUE(CompressionWriter::removeLeftovers({root}, Date::now() + 60).empty());
    EXPECT_TRUE(pathExistsNoFollow(hidden));
    EXPECT_FALSE(pathExistsNoFollow(reached));
}

TEST(CompressionLeftovers, RemovingLeftoversWorksThroughAnyStore) {
    test::TempTree tree;
    const std::string root = tree.makeDir("root");
    const test::EmulatedDecmpfsStore emulated(tree.root());
    // The cast gives both elements of the list one type, without which it could not be deduced.
    // Each round makes its files anew in the same tree.
    for (const CompressedFileStore* through : {&store(), static_cast<const CompressedFileStore*>(&emulated)}) {
        tree.writeFile("root/a/b/data.bin", "current");
        tree.writeFile("root/a/b/" + working("data.bin"), "previous");
        const std::string marked = tree.writeFile("root/" + working(), "unfinished");
        mark(marked);
        EXPECT_EQ(CompressionWriter::removeLeftovers({root}, Date::now() + 60, *through),
                  std::vector<std::string>{root + "/a/b/data.bin.dravik-original"});
        EXPECT_FALSE(pathExistsNoFollow(marked));
        // The kept file must go before the next round. Otherwise its name would be taken and the
        // second store would answer the name ending in " 2".
        std::remove((root + "/a/b/data.bin.dravik-original").c_str());
    }
}

// The folder is swapped for a link to another after it was opened: the
// leftover is cleared, or kept, in the folder opened, never in the other.
TEST(CompressionLeftovers, ClearingThroughAnOpenFolderStaysInIt) {
    test::TempTree tree;
    const std::string folder = tree.path("folder");
    const std::string moved = tree.path("moved");
    const std::string other = tree.path("other");
    fileIn(tree, "report.txt", "current");
    mark(tree.writeFile("folder/" + working(), "unfinished"));
    tree.writeFile("folder/" + working("notes.txt"), "previous");
    tree.writeFile("other/report.txt", "current");
    tree.writeFile("other/notes.txt", "other");
    mark(tree.writeFile("other/" + working(), "unfinished"));
    tree.writeFile("other/" + working("notes.txt"), "previous");
    int error = 0;
    // The folder must be opened before the rename. From then on the handle stays with the folder
    // now called moved, while its old path leads through the link to other.
    const auto opened = store().openFolder(folder, &error);
    ASSERT_TRUE(opened) << error;
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    tree.symlink("other", "folder");

    EXPECT_EQ(L::clearAt(*opened, working(), Date::now() + 60), std::nullopt);
    // The answer is put together from the path the folder was opened by, though the file itself
    // now lies under moved, where the next checks look for it.
    EXPECT_EQ(L::clearAt(*opened, working("notes.txt"), Date::now() + 60), folder + "/notes.txt.dravik-original");
    EXPECT_FALSE(pathExistsNoFollow(moved + "/" + working()));
    EXPECT_EQ(readRegularFile(moved + "/notes.txt.dravik-original", 100), "previous");
    // Everything in the other folder must still be there, including the marked leftover that would
    // have been deleted had the link been followed.
    const std::vector<std::string> untouched = {working(), working("notes.txt"), "notes.txt", "report.txt"};
    for (const auto& name : untouched) EXPECT_TRUE(pathExistsNoFollow(other + "/" + name)) << name;
    EXPECT_FALSE(pathExistsNoFollow(other + "/notes.txt.dravik-original"));
}

// Missing folders are no error: there is nothing to clear, so the list of kept files is empty.
TEST(CompressionLeftovers, RemovingLeftoversOfFoldersThatAreGoneFindsNothing) {
    test::TempTree tree;
    EXPECT_TRUE(CompressionWriter::removeLeftovers({tree.path("gone"), tree.path("also/gone")}, Date::now()).empty());
}

}  // namespace
}  // namespace dravik
