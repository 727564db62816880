/*
 * Builds real files, folders, links and FIFOs in a fresh temporary folder and clears them away
 * again. The constructor makes the folder and fixes its resolved path; the helpers put a relative
 * name under that path, make missing parents, create the entry and hand back its full path. A
 * system call that fails while something is being set up ends in an exception with the errno text,
 * so a test stops where its setup broke. Removal goes on past errors and reports none.
 */
#include "TempTree.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dravik::test {
namespace {

// Reads errno itself, so errno must still hold the failed call's error when this runs.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Climbs until it meets a parent that exists, then makes the missing folders on the way back down.
// For /t/a/b/f with only /t present it makes /t/a, then /t/a/b; the last component, f, is left to
// the caller.
void makeParents(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    std::string parent = path.substr(0, slash);
    struct stat st {};
    if (::lstat(parent.c_str(), &st) == 0) return;
    makeParents(parent);
    // EEXIST is fine: another process or thread may have made the folder since the lstat.
    if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + parent);
}

}  // namespace

TempTree::TempTree() {
    const char* tmp = std::getenv("DRAVIK_TEST_TMP");
    if (tmp == nullptr) tmp = std::getenv("TMPDIR");
    // TMPDIR counts only when DRAVIK_TEST_TMP is unset; a chosen value that is empty or relative
    // gives /tmp.
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/dravik-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    char resolved[PATH_MAX];
    // With links resolved, the root compares equal to paths that the system reports for files in
    // it.
    m_root = ::realpath(pattern.c_str(), resolved) ? resolved : pattern;
}

TempTree::~TempTree() { removeTree(m_root); }

std::string TempTree::path(std::string_view relative) const {
    if (relative.empty()) return m_root;
    return m_root + "/" + std::string(relative);
}

std::string TempTree::makeDir(std::string_view relative) const {
    std::string p = path(relative);
    // The "/x" stands for a child that is not made: makeParents skips the last component, so this
    // makes p itself.
    makeParents(p + "/x");
    return p;
}

std::string TempTree::writeFile(std::string_view relative, std::string_view contents) const {
    std::string p = path(relative);
    makeParents(p);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("open " + p);
    std::size_t done = 0;
    // One write may take fewer bytes than it was given, so the rest is offered again.
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            ::close(fd);
            fail("write " + p);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return p;
}

std::string TempTree::makeAllocatedFile(std::string_view relative, std::int64_t bytes) const {
    std::string p = writeFile(relative, "");
    // posix_fallocate refuses a length of 0, and the empty file is already there.
    if (bytes > 0) {
        int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) fail("open " + p);
        int rc = ::posix_fallocate(fd, 0, bytes);
        ::close(fd);
        // posix_fallocate returns its error instead of setting errno, which fail() reads.
        if (rc != 0) {
            errno = rc;
            fail("fallocate " + p);
        }
    }
    return p;
}

std::string TempTree::makeSparseFile(std::string_view relative, std::int64_t bytes) const {
    std::string p = writeFile(relative, "");
    if (::truncate(p.c_str(), bytes) != 0) fail("truncate " + p);
    return p;
}

std::string TempTree::hardLink(std::string_view existing, std::string_view link) const {
    std::string l = path(link);
    makeParents(l);
    if (::link(path(existing).c_str(), l.c_str()) != 0) fail("link " + l);
    return l;
}

std::string TempTree::symlink(std::string_view target, std::string_view link) const {
    std::string l = path(link);
    makeParents(l);
    // The target is stored as given, not put under the root, so it may be relative or lead
    // nowhere.
    if (::symlink(std::string(target).c_str(), l.c_str()) != 0) fail("symlink " + l);
    return l;
}

std::string TempTree::makeFifo(std::string_view relative) const {
    std::string p = path(relative);
    makeParents(p);
    if (::mkfifo(p.c_str(), 0644) != 0) fail("mkfifo " + p);
    return p;
}

void TempTree::setModified(std::string_view relative, double secondsSince1970) const {
    // Rounding down keeps the nanoseconds from going negative before 1970: -1.25 becomes -2 s and
    // 750000000 ns.
    double whole = std::floor(secondsSince1970);
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = static_cast<long>((secondsSince1970 - whole) * 1e9);
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("utimensat");
}

void removeTree(const std::string& path) {
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int type, FTW*) {
            // FTW_DEPTH visits a folder after its contents and reports it as FTW_DP, so it can be
            // empty by the time rmdir runs.
            if (type == FTW_DP)
                ::rmdir(p);
            else
                ::unlink(p);
            return 0;
        },
        64, FTW_DEPTH | FTW_PHYS);
}

}  // namespace dravik::test
