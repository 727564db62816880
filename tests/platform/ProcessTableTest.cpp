/*
 * Checks what ProcessTable reads about processes: whether they live, their start time, program and
 * name, the files they hold open or mapped, and whether a signal may go to them. Part of the tests
 * ask the real /proc about this program and about children prepared to hold files or carry odd
 * names. Another builds a small /proc by hand, for cases that are hard to bring about with live
 * processes. Files are matched by device and inode, since a deleted file has no name left to look
 * up. Children must hold their files before the test unlinks them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "HoldingChild.h"
#include "TempTree.h"
#include "platform/ProcessTable.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

// Shared by the first test; later ones declare a table of their own that hides this one.
const ProcessTable& table = ProcessTable::system();

TEST(ProcessTable, LiveProcessesTheirStartAndProgram) {
    const int own = static_cast<int>(::getpid());
    EXPECT_EQ(table.currentProcessID(), own);
    EXPECT_TRUE(table.isAlive(own));
    // kill() takes zero and negative numbers as process groups, so a bare kill(pid, 0) could
    // report these as alive. They have to be turned away before any such call.
    for (int notAProcess : {0, -1, -own}) {
        EXPECT_FALSE(table.isAlive(notAProcess)) << notAProcess;
        EXPECT_FALSE(table.startTime(notAProcess)) << notAProcess;
        EXPECT_FALSE(table.runsExecutable(notAProcess, currentExecutablePath())) << notAProcess;
    }
    const auto ownStart = table.startTime(own);
    ASSERT_TRUE(ownStart);
    EXPECT_EQ(table.startTime(own), ownStart);
    EXPECT_EQ(table.runsExecutable(own, currentExecutablePath()), true);
    EXPECT_EQ(table.runsExecutable(own, "/bin/sh"), false);
    EXPECT_EQ(table.runsExecutable(own, "/no/such/program"), false);

    // A command name may hold spaces and parentheses: the fields are read
    // after the last ")". The child runs sleep under such a name.
    test::TempTree tree;
    // The link's name becomes the command name in stat. A parser that stopped at the first ")"
    // would take "b" for the state and read the wrong field as the start time.
    const std::string odd = tree.symlink("/bin/sleep", "a) b (c ) 1 2");
    ChildProcess child = ProcessRunner::system().start(ProcessLaunch{odd, {"30"}, {}, std::nullopt, false}, STDERR_FILENO);
    const auto childStart = table.startTime(child.pid());
    ASSERT_TRUE(childStart);
    // Both times must be on the same scale for this comparison; equality is allowed because a
    // child may start within one clock step.
    EXPECT_GE(*childStart, *ownStart);
    // Started through the link, yet recognised by the file the link leads to.
    EXPECT_EQ(table.runsExecutable(child.pid(), "/bin/sleep"), true);
    // The program file replaced while it runs (an update) is still its program.
    const std::string copy = tree.path("sleep-copy");
    std::filesystem::copy_file("/bin/sleep", copy);
    // Must start before the rename below. The rename gives the path to a new file while the
    // process keeps the old one, so comparing file identity alone would deny that it runs this
    // program.
    ChildProcess updated = ProcessRunner::system().start(ProcessLaunch{copy, {"30"}, {}, std::nullopt, false}, STDERR_FILENO);
    std::filesystem::copy_file("/bin/sleep", copy + ".new");
    std::filesystem::rename(copy + ".new", copy);
    EXPECT_EQ(table.runsExecutable(updated.pid(), copy), true);
    EXPECT_EQ(table.runsExecutable(child.pid(), copy), false);

    const int pid = child.pid();
    ::kill(pid, SIGKILL);
    // Until it is reaped, the killed child remains as a zombie under its id, so the checks for
    // absence have to come after this.
    child.reap();
    EXPECT_FALSE(table.isAlive(pid));
    EXPECT_FALSE(table.startTime(pid));
    EXPECT_FALSE(table.runsExecutable(pid, "/bin/sleep"));
}


// A /proc written by hand: what the table makes of odd names, maps lines and
// descriptors that point at no regular file.
TEST(ProcessTable, ReadsAFakeProcFolder) {
    test::TempTree tree;
    const std::string proc = tree.makeDir("proc");
    // Only names made entirely of digits are processes: "abc" is none, and "12x" must not be read
    // as 12.
    for (const char* entry : {"proc/7", "proc/12", "proc/300", "proc/301", "proc/abc", "proc/12x"}) tree.makeDir(entry);
    tree.symlink("12", "proc/self");
    tree.writeFile("proc/7/stat", "7 (gone) Z 1 7");
    tree.writeFile("proc/7/comm", "gone\n");
    // The state follows the last ")"; cutting at the first would leave "b)" in its place.
    tree.writeFile("proc/12/stat", "12 (a) b) c) S 1 12");
    // Only the final line break is the kernel's; the one inside belongs to the name and is kept.
    tree.writeFile("proc/12/comm", "two\nlines\n");
    // Cut to 15 bytes: the program's file name completes it when it starts so.
    tree.writeFile("proc/300/stat", "300 (abcdefghijklmno) S 1");
    tree.writeFile("proc/300/comm", "abcdefghijklmno\n");
    // With the deleted mark removed, the file name begins with the 15 bytes of comm and so
    // replaces them. Process 301 has the same comm, but its program is "other", so the short name
    // stays.
    tree.symlink("/opt/abcdefghijklmnopqrst (deleted)", "proc/300/exe");
    tree.writeFile("proc/301/stat", "301 (abcdefghijklmno) R 1");
    tree.writeFile("proc/301/comm", "abcdefghijklmno\n");
    tree.symlink("/usr/bin/other", "proc/301/exe");

    const auto table = ProcessTable::readingProc(proc);
    EXPECT_EQ(table->allProcesses(), (std::vector<int>{7, 12, 300, 301}));
    EXPECT_EQ(table->name(7), std::nullopt);  // a zombie holds nothing and has no name to show
    EXPECT_EQ(table->name(12), "two\nlines");
    EXPECT_EQ(table->name(300), "abcdefghijklmnopqrst");
    EXPECT_EQ(table->name(301), "abcdefghijklmno");
    EXPECT_EQ(table->name(999), std::nullopt);
    // Gone altogether, or gone between the listing and the reading.
    for (int pid : {999, 300}) {
        // Process 300 has neither an fd folder nor a maps file here, and that must give empty
        // lists, not an error.
        EXPECT_TRUE(table->openFiles(pid).empty()) << pid;
        EXPECT_TRUE(table->mappedFiles(pid).empty()) << pid;
    }

    // Descriptors: a regular file, a folder, a link to nothing.
    const std::string regular = tree.writeFile("data/open.bin", std::string(5000, 'x'));
    tree.makeDir("proc/12/fd");
    // Of the three links only this one leads to a regular file; the folder and the dangling link
    // drop out of the list.
    tree.symlink(regular, "proc/12/fd/3");
    tree.symlink(tree.path("data"), "proc/12/fd/4");
    tree.symlink(tree.path("data/none"), "proc/12/fd/5");
    const auto open = table->openFiles(12);
    ASSERT_EQ(open.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(regular.c_str(), &st), 0);
    EXPECT_EQ(open[0].device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(open[0].inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(open[0].path, regular);
    ASSERT_TRUE(open[0].status);
    EXPECT_EQ(open[0].status->linkCount, 1u);
    EXPECT_TRUE(open[0].status->isRegular);
    // st_blocks counts units of 512 bytes, whatever block size the file system uses.
    EXPECT_EQ(open[0].status->allocatedSize, static_cast<std::int64_t>(st.st_blocks) * 512);

    // Mappings: anonymous memory is left out, a file mapped twice is one
    // entry, a new line in a name comes back, and only a file marked deleted
    // is examined (map_files names the range without leading zeros).
    const std::string examined = tree.writeFile("data/still named", "y");
    ASSERT_EQ(::stat(examined.c_str(), &st), 0);
    char device[32];
    // maps writes the device as major and minor number in hexadecimal, such as fe:01.
    std::snprintf(device, sizeof device, "%02x:%02x", ::major(st.st_dev), ::minor(st.st_dev));
    const std::string ino = std::to_string(st.st_ino);
    // The first two lines have inode 0 and are skipped. The next two share device and inode and
    // become one entry. \012 is the octal escape for a line break, and the line that doesn't parse
    // is passed over without losing the others.
    tree.writeFile("proc/12/maps",
                   "00400000-00452000 r-xp 00000000 00:00 0 \n"
                   "7f0000-7f1000 rw-p 00000000 00:00 0                          [heap]\n"
                   "00010000-00020000 r--p 00000000 " + std::string(device) + " " + ino +
                       "                   " + examined + " (deleted)\n"
                   "00020000-00030000 r--p 00010000 " + std::string(device) + " " + ino + "   " + examined +
                       " (deleted)\n"
                   "7f10000000-7f10001000 r--p 00000000 fe:01 77 /tmp/a\\012b c (deleted)\n"
                   "7f20000000-7f20001000 r--p 00000000 fe:01 78 /usr/lib/libc.so.6\n"
                   "broken line\n");
    tree.makeDir("proc/12/map_files");
    // The first range reads 00010000-00020000 in maps but is named without the leading zeros here.
    // A lookup by the text of the maps line would miss it.
    tree.symlink(examined, "proc/12/map_files/10000-20000");
    const auto mapped = table->mappedFiles(12);
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0].device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(mapped[0].inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(mapped[0].path, examined + " (deleted)");  // it still has a name, so the mark is the file's own
    ASSERT_TRUE(mapped[0].status);
    // One link left means the file was not deleted, which is why the suffix stayed in the path
    // above.
    EXPECT_EQ(mapped[0].status->linkCount, 1u);
    EXPECT_EQ(mapped[1].device, static_cast<std::uint64_t>(::makedev(0xfe, 1)));
    EXPECT_EQ(mapped[1].inode, 77u);
    EXPECT_EQ(mapped[1].path, "/tmp/a\nb c");
    // No map_files link exists for this range, so the entry is listed without a status and its
    // mark is taken as the kernel's.
    EXPECT_FALSE(mapped[1].status);
    EXPECT_EQ(mapped[2].path, "/usr/lib/libc.so.6");
    // Not marked deleted, so it is not examined and carries no status either.
    EXPECT_FALSE(mapped[2].status);
}

struct DeletedFile {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t allocated = 0;
};

// Records what a file looks like while it still has its name; after unlink() the stat by path
// would fail. EXPECT is used because ASSERT needs a function that returns void.
DeletedFile describe(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_blocks) * 512};
}

TEST(ProcessTable, DeletedFilesAProcessHoldsOpenOrMapped) {
    test::TempTree tree;
    // A real name that ends as the kernel marks deleted files.
    const DeletedFile open = describe(tree.makeAllocatedFile("held (deleted)", 1'000'000));
    const DeletedFile mapped = describe(tree.makeAllocatedFile("mapped", 1'000'000));
    test::HoldingChild child([&] {
        const int fd = ::open(open.path.c_str(), O_RDONLY);
        const int mfd = ::open(mapped.path.c_str(), O_RDONLY);
        if (fd < 0 || mfd < 0) return false;
        // The mapping alone keeps the file alive once its descriptor is closed, so it can be found
        // through mappedFiles() only.
        void* memory = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, mfd, 0);
        ::close(mfd);
        return memory != MAP_FAILED;
    });
    // Unlinked after the child holds both files; the other way round, its open() calls would fail.
    ASSERT_EQ(::unlink(open.path.c_str()), 0);
    ASSERT_EQ(::unlink(mapped.path.c_str()), 0);

    const ProcessTable& table = ProcessTable::system();
    const auto files = table.openFiles(child.pid());
    // Looked up by inode, as the child may hold other files as well.
    const auto held = std::find_if(files.begin(), files.end(), [&](const ProcessFile& f) { return f.inode == open.inode; });
    ASSERT_NE(held, files.end());
    EXPECT_EQ(held->device, open.device);
    // The kernel shows this path with its own mark added, "held (deleted) (deleted)". Just one
    // mark may be removed, or the real name would be damaged.
    EXPECT_EQ(held->path, open.path);
    ASSERT_TRUE(held->status);
    // No name is left, yet the blocks stay allocated as long as the child holds the file.
    EXPECT_EQ(held->status->linkCount, 0u);
    EXPECT_EQ(held->status->allocatedSize, open.allocated);

    const auto maps = table.mappedFiles(child.pid());
    const auto map = std::find_if(maps.begin(), maps.end(), [&](const ProcessFile& f) { return f.inode == mapped.inode; });
    ASSERT_NE(map, maps.end());
    EXPECT_EQ(map->device, mapped.device);
    EXPECT_EQ(map->path, mapped.path);
    // Following the links in map_files takes privileges that an ordinary user lacks, so the status
    // is required only when the test runs as root.
    if (::geteuid() == 0) {
        ASSERT_TRUE(map->status);
        EXPECT_EQ(map->status->linkCount, 0u);
        EXPECT_EQ(map->status->allocatedSize, mapped.allocated);
    }

    // Another user sees nothing of root's process.
    if (::geteuid() == 0) {
        const int pid = child.pid();
        // The number tells which check failed: 10 for open files, 11 for mappings, 12 for the
        // signal. Signal 0 delivers nothing and only tests whether sending would be allowed.
        EXPECT_EQ(test::runAsNobody([&] {
                      const ProcessTable& t = ProcessTable::system();
                      if (!t.openFiles(pid).empty()) return 10;
                      if (!t.mappedFiles(pid).empty()) return 11;
                      if (t.signal(pid, t.name(pid).value_or(""), 0).kind != SignalOutcome::Kind::skipped) return 12;
                      return 0;
                  }),
                  0);
    }
}

TEST(ProcessTable, TenThousandDescriptorsInOneProcess) {
    test::TempTree tree;
    const std::string path = tree.writeFile("many", "x");
    test::HoldingChild child([&] {
        rlimit limit{};
        // The hard limit must leave about a hundred descriptors beyond the 10,000 for those
        // already open. The soft limit is then raised to it, since that is the one open() obeys.
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 10'100) return false;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
        for (int i = 0; i < 10'000; ++i)
            if (::open(path.c_str(), O_RDONLY) < 0) return false;
        return true;
    });
    const auto files = ProcessTable::system().openFiles(child.pid());
    const auto same = std::count_if(files.begin(), files.end(), [&](const ProcessFile& f) { return f.path == path; });
    // Descriptors of the same file are not merged, unlike mappings: 10,000 opens give 10,000
    // entries.
    EXPECT_EQ(same, 10'000);
}

TEST(ProcessTable, SignalsOnlyAProcessThatStillRunsUnderItsName) {
    const ProcessTable& table = ProcessTable::system();
    // The name has 14 bytes, one below the kernel's limit of 15, so it is reported whole and needs
    // no completion from the program's file name.
    test::HoldingChild renamed([] { return ::prctl(PR_SET_NAME, "renamed\nholder", 0, 0, 0) == 0; });
    EXPECT_EQ(table.name(renamed.pid()), "renamed\nholder");
    // The test program's own name is longer than the kernel keeps.
    const std::string own = std::filesystem::path(currentExecutablePath()).filename();
    // Makes sure the next check means something: with 15 bytes or fewer, comm would already hold
    // the full name.
    ASSERT_GT(own.size(), 15u);
    EXPECT_EQ(table.name(table.currentProcessID()), own);

    // The process exists but goes by another name, so SIGTERM is withheld. The short wait below
    // confirms that the child kept running.
    EXPECT_EQ(table.signal(renamed.pid(), own, SIGTERM).kind, SignalOutcome::Kind::skipped);
    EXPECT_FALSE(renamed.waitForExit(std::chrono::milliseconds(200)));
    EXPECT_EQ(table.signal(renamed.pid(), "renamed\nholder", 0), (SignalOutcome{SignalOutcome::Kind::sent, 0}));
    const int pid = renamed.pid();
    EXPECT_EQ(table.signal(pid, "renamed\nholder", SIGTERM), (SignalOutcome{SignalOutcome::Kind::sent, 0}));
    ASSERT_TRUE(renamed.waitForExit(std::chrono::seconds(10)));
    // The id may be given to a new process after the exit, so a signal goes out only while the
    // expected name is still found under it.
    EXPECT_EQ(table.signal(pid, "renamed\nholder", SIGTERM).kind, SignalOutcome::Kind::skipped);
    EXPECT_EQ(table.name(pid), std::nullopt);
    // kill() with 0 would signal the caller's whole group, and the empty name must not count as a
    // match for a process without one.
    EXPECT_EQ(table.signal(0, "", SIGTERM).kind, SignalOutcome::Kind::skipped);
}

}  // namespace
}  // namespace dravik
