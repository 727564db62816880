// The moved-files record: appended durably before an original goes, read
// back whatever a stop or a crash left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "ChildProcess.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/MovedFiles.h"

namespace dravik {
namespace {

using namespace std::string_literals;
using test::FaultFs;
using test::TempTree;
using Map = MovedFiles::Map;

// Opened as binary and read as a whole, so NUL bytes survive and the comparison is byte for byte.
// A missing file gives an empty string too.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The listing itself holds a descriptor while it runs, so the number is one too high each time;
// only the difference between two counts means anything.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The identifier is given in lower case and the name must hold it in upper case, or a later run
// would look for another file on a case-sensitive disk. A record is the size, one space, the path
// and a NUL. Paths may hold spaces, since only the first space divides.
TEST(MovedFiles, IsNamedAfterTheJobInUpperCase) {
    const auto id = *Uuid::parse("70ae5d6f-9524-4c11-8d5e-2b6a0a3c9f10");
    EXPECT_EQ(MovedFiles::forJob(id, "/support/Partitioning").url(),
              "/support/Partitioning/moved-70AE5D6F-9524-4C11-8D5E-2B6A0A3C9F10");
    EXPECT_EQ(MovedFiles::records({{"/Photos/a b.jpg", 1234}, {"/", 0}}), "1234 /Photos/a b.jpg\0"s "0 /\0"s);
}

// load never fails on bad content. It cuts at NULs, drops pieces without a space, and takes the
// text before the first space as the size; a size that isn't a number or doesn't fit 64 bits
// becomes 0 while the path is kept. So 18446744073709551615 is read in full and one more gives 0,
// not the largest value. Bytes that aren't UTF-8 each become U+FFFD.
TEST(MovedFiles, LoadsWhatEverAFileHolds) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The literals are split after a NUL that a digit follows, because "\02" would be read as one
    // octal escape. The s suffix keeps the NULs, which a plain C string would end at.
    const struct {
        const char* name;
        std::string bytes;
        Map expected;
    } cases[] = {
        {"empty", "", {}},
        {"only NULs", "\0\0\0\0"s, {}},
        {"one record", "1234 /Photos/a b.jpg\0"s, {{"/Photos/a b.jpg", 1234}}},
        {"the later record of a path counts", "1 /a\0" "2 /b\0" "3 /a\0"s, {{"/a", 3}, {"/b", 2}}},
        {"no final NUL", "1 /a\0" "2 /cut sho"s, {{"/a", 1}, {"/cut sho", 2}}},
        {"a cut piece without its space is dropped", "1 /a\0" "12"s, {{"/a", 1}}},
        {"empty pieces are skipped", "\0" "1 /a\0\0\0" "2 /b\0"s, {{"/a", 1}, {"/b", 2}}},
        {"starts with the space", " /x y\0"s, {{"/x y", 0}}},
        {"nothing after the space", "5 \0"s, {{"", 5}}},
        {"letters", "12a /x\0"s, {{"/x", 0}}},
        {"minus one", "-1 /x\0"s, {{"/x", 0}}},
        {"plus five", "+5 /x\0"s, {{"/x", 5}}},
        {"a lone plus", "+ /x\0"s, {{"/x", 0}}},
        {"largest", "18446744073709551615 /x\0"s, {{"/x", max}}},
        {"2^64", "18446744073709551616 /x\0"s, {{"/x", 0}}},
        {"far too large", "99999999999999999999999 /x\0"s, {{"/x", 0}}},
        {"leading zeros", "007 /x\0"s, {{"/x", 7}}},
        {"invalid UTF-8", "9 /caf\xC3\0"s "8 /\xFF\xFEok\0"s, {{"/caf\uFFFD", 9}, {"/\uFFFD\uFFFDok", 8}}},
        {"a piece without a space", "12345\0" "1 /a\0"s, {{"/a", 1}}},
    };
    for (const auto& c : cases) {
        TempTree tree;
        const MovedFiles moved(tree.writeFile("moved-X", c.bytes));
        EXPECT_EQ(moved.load(), c.expected) << c.name;
        // Loading must not tidy the file: a cut-off piece stays as it was.
        EXPECT_EQ(contentsOf(moved.url()), c.bytes) << c.name;
    }
    TempTree tree;
    // No file means that nothing has moved yet, so it loads as empty; a folder in its place does
    // the same instead of throwing.
    EXPECT_EQ(MovedFiles(tree.path("missing")).load(), Map{});
    EXPECT_EQ(MovedFiles(tree.makeDir("a folder")).load(), Map{});
}

TEST(MovedFiles, AddAppendsExactlyItsRecordsAndFlushesThem) {
    TempTree tree;
    const std::string folder = tree.path("support/Partitioning");
    const MovedFiles moved(folder + "/moved-X");

    // With nothing to record, add returns before it makes even the folder.
    moved.add({});
    EXPECT_FALSE(std::filesystem::exists(folder));

    moved.add({{"/first", 1}});
    struct stat st {};
    ASSERT_EQ(::stat(moved.url().c_str(), &st), 0);
    // The record lists a person's file names, so the file is for its owner only, and so is the
    // folder that add makes for it.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A space inside a path, the largest 64-bit size and a non-ASCII name: each must come back
    // unchanged from load.
    const std::vector<MovedFile> three = {{"/a b/c", 10}, {"/d", 18446744073709551615ULL}, {"/é", 0}};
    FaultFs faults;
    faults.fail(fault::Operation::write, moved.url(), EINTR, 1);  // interrupted once: written again
    moved.add(three);
    // Copied before the file is read back, so that only the calls made by add are compared.
    const auto log = faults.log();
    EXPECT_EQ(contentsOf(moved.url()), "1 /first\0"s + MovedFiles::records(three));
    EXPECT_EQ(moved.load(), (Map{{"/first", 1}, {"/a b/c", 10}, {"/d", 18446744073709551615ULL}, {"/é", 0}}));

    std::vector<std::string> order;
    for (const auto& line : log)
        if (!line.starts_with("stat ")) order.push_back(line);
    // All three records go out in one write; the second is the repeat after EINTR. The file is
    // flushed before its folder, which makes a new file's name durable as well. Only after both
    // may the originals be removed.
    EXPECT_EQ(order, (std::vector<std::string>{"open " + moved.url(), "write " + moved.url(),
                                               "write " + moved.url(), "sync " + moved.url(), "open " + folder,
                                               "sync " + folder}))
        << "the file is written, then it and its folder are flushed";
}

TEST(MovedFiles, AddFailsWithItsTextAndClosesTheFile) {
    // `times` is how often the fault strikes: the flush cases refuse two syncs in a row, while -1
    // goes with refusals that aren't counted. `folder` picks which of the two flushes fails, and
    // the text must name that path.
    const struct {
        const char* name;
        fault::Operation operation;
        bool folder;
        int error;
        int times;
        std::string expected;  // "<url>" and "<folder>" stand for the paths
    } cases[] = {
        {"open refused", fault::Operation::open, false, EACCES, -1,
         "Couldn’t save which files moved: Permission denied"},
        {"disk full", fault::Operation::write, false, ENOSPC, -1,
         "Couldn’t save which files moved: No space left on device"},
        {"file flushes refused", fault::Operation::sync, false, EIO, 2, "Couldn’t save <url>: Input/output error"},
        {"folder flushes refused", fault::Operation::sync, true, EIO, 2,
         "Couldn’t save <folder>: Input/output error"},
    };
    for (const auto& c : cases) {
        TempTree tree;
        const std::string folder = tree.makeDir("Partitioning");
        const MovedFiles moved(folder + "/moved-X");
        moved.add({{"/kept", 7}});
        // Counted after the first add and before the fault, so a descriptor left open by the
        // failing add shows up as a difference.
        const std::size_t descriptors = openDescriptors();
        {
            // The inner block ends the faults before the descriptors are counted and the file is
            // loaded.
            FaultFs faults;
            faults.fail(c.operation, c.folder ? folder : moved.url(), c.error, c.times);
            try {
                moved.add({{"/new", 8}});
                ADD_FAILURE() << c.name << ": added";
            } catch (const GrowError& error) {
                std::string expected = c.expected;
                if (auto at = expected.find("<url>"); at != std::string::npos) expected.replace(at, 5, moved.url());
                if (auto at = expected.find("<folder>"); at != std::string::npos) expected.replace(at, 8, folder);
                EXPECT_EQ(error.description(), expected) << c.name;
            }
        }
        EXPECT_EQ(openDescriptors(), descriptors) << c.name;
        // Only the earlier record is checked. When a flush fails the new record has already been
        // written, so it may be there as well.
        EXPECT_EQ(moved.load().at("/kept"), 7u) << c.name;
    }
}

TEST(MovedFiles, AnAppenderKilledBetweenTwoWritesLeavesALoadablePrefix) {
    TempTree tree;
    const MovedFiles moved(tree.path("Partitioning/moved-X"));
    // The kill needs a process of its own. SIGKILL runs no destructors or handlers, so only what
    // had already reached the file is left.
    const int code = test::runInChild([&] {
        moved.add({{"/one", 1}, {"/two", 2}});
        FaultFs faults;
        // Strikes once the file is open and just before its bytes are written. The faults are set
        // after the first add, which therefore completes.
        faults.before(fault::Operation::write, moved.url(), [] { std::raise(SIGKILL); });
        moved.add({{"/three", 3}});
        return 0;
    });
    // A child ended by a signal is reported as 128 plus its number, here 128 + 9 = 137; any other
    // code would mean it wasn't killed at the write.
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_EQ(moved.load(), (Map{{"/one", 1}, {"/two", 2}}));
    // The next add carries on after the prefix.
    moved.add({{"/three", 3}});
    // The file left behind ended with a whole record and its NUL, so the new record starts cleanly
    // and isn't joined to an old one.
    EXPECT_EQ(moved.load().size(), 3u);
}

TEST(MovedFiles, SaveReplacesTheWholeFileAndRemoveIgnoresFailures) {
    TempTree tree;
    const std::string folder = tree.path("Partitioning");
    const MovedFiles moved(folder + "/moved-X");
    moved.add({{"/gone", 1}, {"/stays", 2}});

    // "/gone" is missing from the new map and must vanish: save writes exactly what it is given,
    // where add only appends.
    const Map now = {{"/stays", 2}, {"/with space/and \\ slash", 33}, {"/ü", 18446744073709551615ULL}};
    {
        FaultFs faults;
        moved.save(now);
        std::vector<std::string> log;
        for (const auto& line : faults.log())
            if (line.starts_with("sync ")) log.push_back(line);
        // Only the last two flushes are fixed, file and then folder, so save may flush at other
        // times before them.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "sync " + moved.url());
        EXPECT_EQ(log.back(), "sync " + folder);
    }
    EXPECT_EQ(moved.load(), now);
    struct stat st {};
    ASSERT_EQ(::stat(moved.url().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    {
        FaultFs faults;
        // The write of the new content fails, so the old records survive only if save doesn't
        // empty or overwrite them first. The error reaches the caller as a std::system_error.
        faults.fail(fault::Operation::write, moved.url(), ENOSPC);
        EXPECT_THROW(moved.save({}), std::system_error);
    }
    EXPECT_EQ(moved.load(), now);  // the old file stays whole

    moved.save({});
    // An empty map leaves an empty file; only remove takes the file away.
    EXPECT_EQ(contentsOf(moved.url()), "");

    moved.remove();
    EXPECT_FALSE(std::filesystem::exists(moved.url()));
    // The file is already gone here and below it is busy; neither may throw, since a leftover
    // record is no reason to fail a finished job.
    EXPECT_NO_THROW(moved.remove());
    FaultFs faults;
    moved.add({{"/x", 1}});
    faults.fail(fault::Operation::remove, moved.url(), EBUSY);
    EXPECT_NO_THROW(moved.remove());
}

}  // namespace
}  // namespace dravik
