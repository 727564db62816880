/*
 * Replaces, creates and reads whole files so that a reader sees either the old content or the
 * complete new one. Writers fill a randomly named temporary file in the target's own folder, sync
 * it, rename it over the target and then sync the folder; a failure before the rename completes
 * removes the temporary. PreparedFile splits this in two, holding the finished temporary until
 * place() is called. FolderSyncs objects form a per-thread stack that postpones and merges the
 * folder syncs of replacing writes. Errors leave as std::system_error, while a missing file reads
 * as an empty optional.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "platform/linux/Fd.h"

namespace dravik::AtomicFile {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A write may take fewer bytes than offered, so the view shrinks by what was accepted and the loop
// goes on: 10 bytes with 4 taken leaves 6 for the next call. A signal before any byte was written
// just repeats the call.
void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Gives a folder that can be opened even for bare names: "a/b" gives "a", "/b" gives "/" and "b"
// gives ".".
std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

enum class Placing { replace, exclusive };

// The innermost live FolderSyncs of this thread, or null when folder syncs happen at once. Being
// thread-local, it leaves writes on other threads unaffected.
thread_local FolderSyncs* t_folderSyncs = nullptr;

void syncFolder(const std::string& folder) {
    // The new name is in place; a refused folder sync only weakens the
    // guarantee, as a real failure here does.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && fault::check(fault::Operation::sync, folder) == 0) ::fsync(dir.get());
}

// Fills the same four fields as versionOf, so a version returned by a write can be compared with
// one taken later from the path.
Version versionOfStatus(const struct stat& st) {
    return Version{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), UnixTimestamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}};
}

// Makes and syncs the temporary file beside `path`; its name in `temporary`.
Version makeTemporary(const std::string& path, const std::function<void(const Sink&)>& produce, std::uint32_t mode,
                      std::string& temporary) {
    // Tests make a write fail before anything is created (Operation::write) or
    // after the temporary file is complete (Operation::rename), both at `path`.
    if (int injected = fault::check(fault::Operation::write, path)) fail(injected, path);
    // The temporary must share the target's folder, because rename cannot move a file between file
    // systems.
    const std::string folder = folderOf(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    Fd fd;
    // Only a name that is already taken leads to another try with a new random suffix; any other
    // error ends the loop at once. O_EXCL guarantees that the file opened is a new one.
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        // Sixteen hexadecimal digits and the terminating null.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomUInt64()));
        temporary = folder + "/." + name + ".tmp-" + suffix;
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd && errno != EEXIST) fail(errno, temporary);
    }
    if (!fd) fail(EEXIST, temporary);
    try {
        if (::fchmod(fd.get(), mode) != 0) fail(errno, temporary);  // the umask must not widen or narrow it
        produce([&](std::string_view piece) { writeAll(fd.get(), piece, temporary); });
        if (int injected = fault::check(fault::Operation::sync, temporary)) fail(injected, temporary);
        if (::fsync(fd.get()) != 0) fail(errno, temporary);
        // Taken after the last write and through the descriptor, so it describes exactly the file
        // written here. The rename that follows keeps the inode, size and modification time, so
        // the version still holds at the final path.
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) fail(errno, temporary);
        // The descriptor is released first so that Fd does not close it a second time. A failed
        // close counts as a failed write, since some file systems report lost data only then.
        if (::close(fd.release()) != 0) fail(errno, temporary);
        return versionOfStatus(st);
    } catch (...) {
        // Only to remove the temporary copy; the failure goes on to the caller.
        ::unlink(temporary.c_str());
        throw;
    }
}

// Moves the finished `temporary` to `path` and syncs (or leaves to the
// thread's FolderSyncs) their folder.
void placeTemporary(const std::string& path, const std::string& temporary, Placing placing) {
    try {
        if (int injected = fault::check(fault::Operation::rename, path)) fail(injected, path);
        // An exclusive placing must not overwrite a file that already exists, which plain rename
        // would do silently.
        if (placing == Placing::exclusive)
            renameExclusive(temporary, path);
        else if (::rename(temporary.c_str(), path.c_str()) != 0)
            fail(errno, path);
    } catch (...) {
        // Only to remove the temporary copy; the failure goes on to the caller.
        ::unlink(temporary.c_str());
        throw;
    }
    const std::string folder = folderOf(path);
    // Only replacing writes may be postponed; an exclusive create syncs its folder before
    // returning, even inside a FolderSyncs scope.
    if (t_folderSyncs && placing == Placing::replace)
        t_folderSyncs->note(folder);
    else
        syncFolder(folder);
}

Version writeFile(const std::string& path, const std::function<void(const Sink&)>& produce, std::uint32_t mode,
                  Placing placing) {
    std::string temporary;
    const Version written = makeTemporary(path, produce, mode, temporary);
    placeTemporary(path, temporary, placing);
    return written;
}

}  // namespace

// Links are not followed and only regular files have a version, so a link, a folder or a missing
// path gives nothing.
std::optional<Version> versionOf(const std::string& path) {
    const auto status = statNoFollow(path);
    if (!status || status->type != FileType::regular) return std::nullopt;
    return Version{status->device, status->inode, status->size, status->modifiedTime};
}

// Pushes this object onto the thread's stack. Scopes must therefore end in reverse order, on the
// thread that began them.
FolderSyncs::FolderSyncs() : m_outer(t_folderSyncs) { t_folderSyncs = this; }

FolderSyncs::~FolderSyncs() {
    // Popped before the folders are handed on, so that the enclosing scope is current again. With
    // an outer scope nothing is synced here: its list takes the folders over and the outermost
    // scope syncs them.
    t_folderSyncs = m_outer;
    if (m_outer)
        for (const auto& folder : m_folders) m_outer->note(folder);
    else
        finish();
}

void FolderSyncs::finish() {
    for (const auto& folder : m_folders) syncFolder(folder);
    // Emptied so that the destructor does not sync the same folders again after an explicit
    // finish().
    m_folders.clear();
}

void FolderSyncs::note(const std::string& folder) {
    // Many files replaced in one folder cost a single sync; the list keeps the order in which
    // folders were first noted.
    if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) m_folders.push_back(folder);
}

void write(const std::string& path, std::string_view bytes, std::uint32_t mode) {
    writeFile(path, [&](const Sink& sink) { sink(bytes); }, mode, Placing::replace);
}

void create(const std::string& path, std::string_view bytes, std::uint32_t mode) {
    writeFile(path, [&](const Sink& sink) { sink(bytes); }, mode, Placing::exclusive);
}

// After this returns, the content is complete and synced under the temporary name, while the
// target is still untouched. The result owns that temporary and removes it unless place() is
// called.
PreparedFile PreparedFile::streamed(const std::string& path, const std::function<void(const Sink&)>& produce,
                                    std::uint32_t mode) {
    PreparedFile prepared;
    prepared.m_version = makeTemporary(path, produce, mode, prepared.m_temporary);
    prepared.m_path = path;
    return prepared;
}

// A non-empty m_temporary means ownership of a file on disk. The source is emptied explicitly,
// because a moved-from string has no guaranteed value and its destructor might otherwise unlink
// the file.
PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_temporary(std::exchange(other.m_temporary, {})), m_version(other.m_version) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
    if (this != &other) {
        // The temporary held so far is removed before its name is overwritten, or it would stay on
        // disk with no owner.
        drop();
        m_path = std::move(other.m_path);
        m_temporary = std::exchange(other.m_temporary, {});
        m_version = other.m_version;
    }
    return *this;
}

PreparedFile::~PreparedFile() { drop(); }

void PreparedFile::drop() {
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

// Works once: a second call, or one on a moved-from object, fails with EINVAL because no temporary
// is held.
Version PreparedFile::place() {
    if (m_temporary.empty()) fail(EINVAL, m_path);
    // Ownership is given up before the move. placeTemporary removes the file itself on failure,
    // and after success the old name must not be unlinked by the destructor.
    const std::string temporary = std::exchange(m_temporary, {});
    placeTemporary(m_path, temporary, Placing::replace);
    return m_version;
}

namespace {

// Shared by read and readBytes, which differ only in the buffer type. A missing file gives
// nothing; one longer than maxBytes fails with EFBIG rather than being returned cut short.
template <class Buffer>
std::optional<Buffer> readWhole(const std::string& path, std::size_t maxBytes,
                                std::optional<Buffer> (*readRegular)(const std::string&, std::size_t, bool*, int*)) {
    int error = 0;
    // Refuse an oversized file before reading it; the read below still
    // catches one that grows meanwhile.
    if (auto status = statNoFollow(path); status && status->type == FileType::regular && status->size >= 0 &&
                                          static_cast<std::uint64_t>(status->size) > maxBytes)
        fail(EFBIG, path);
    bool truncated = false;
    auto data = readRegular(path, maxBytes, &truncated, &error);
    if (!data) {
        if (error == ENOENT) return std::nullopt;
        fail(error, path);
    }
    if (truncated) fail(EFBIG, path);
    return data;
}

}  // namespace

std::optional<std::string> read(const std::string& path, std::size_t maxBytes) {
    // The lambda captures nothing, so it converts to the plain function pointer readWhole takes.
    // The buffer type is named because it cannot be deduced from a lambda.
    return readWhole<std::string>(path, maxBytes, [](const std::string& p, std::size_t m, bool* t, int* e) {
        return readRegularFile(p, m, t, e);
    });
}

std::optional<FileBytes> readBytes(const std::string& path, std::size_t maxBytes) {
    return readWhole<FileBytes>(path, maxBytes, [](const std::string& p, std::size_t m, bool* t, int* e) {
        return readRegularFileBytes(p, m, t, e);
    });
}

// Does the work of write() relative to an open directory: creation, rename and cleanup go through
// its descriptor, so they stay in that directory even if its path is renamed meanwhile. The
// composed paths serve error messages and fault checks. The folder is synced directly, without
// regard to any FolderSyncs.
void writeAt(const DirectoryHandle& dir, std::string_view name, std::string_view bytes, std::uint32_t mode) {
    const std::string path = dir.childPath(name);
    if (int injected = fault::check(fault::Operation::write, path)) fail(injected, path);
    const std::string target(name);
    std::string temporary;
    Fd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomUInt64()));
        temporary = "." + target + ".tmp-" + suffix;
        fd.reset(::openat(dir.descriptor(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode)));
        if (!fd && errno != EEXIST) fail(errno, dir.childPath(temporary));
    }
    if (!fd) fail(EEXIST, dir.childPath(temporary));
    try {
        if (::fchmod(fd.get(), mode) != 0) fail(errno, dir.childPath(temporary));
        writeAll(fd.get(), bytes, dir.childPath(temporary));
        if (int injected = fault::check(fault::Operation::sync, dir.childPath(temporary)))
            fail(injected, dir.childPath(temporary));
        if (::fsync(fd.get()) != 0) fail(errno, dir.childPath(temporary));
        if (::close(fd.release()) != 0) fail(errno, dir.childPath(temporary));
        if (int injected = fault::check(fault::Operation::rename, path)) fail(injected, path);
        if (::renameat(dir.descriptor(), temporary.c_str(), dir.descriptor(), target.c_str()) != 0) fail(errno, path);
    } catch (...) {
        // Only to remove the temporary copy; the failure goes on to the caller.
        ::unlinkat(dir.descriptor(), temporary.c_str(), 0);
        throw;
    }
    if (fault::check(fault::Operation::sync, dir.path()) == 0) ::fsync(dir.descriptor());
}

std::optional<std::string> readAt(const DirectoryHandle& dir, std::string_view name, std::size_t maxBytes) {
    const std::string path = dir.childPath(name);
    if (int injected = fault::check(fault::Operation::read, path)) fail(injected, path);
    const std::string entry(name);
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the type
    // check below then rejects. A link as the last component fails because of O_NOFOLLOW.
    Fd fd(::openat(dir.descriptor(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        fail(errno, path);
    }
    struct stat st {};
    // Asking the descriptor rather than the name ensures that the file checked is the one read.
    if (::fstat(fd.get(), &st) != 0) fail(errno, path);
    if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) fail(EFBIG, path);
    std::string data;
    std::size_t filled = 0;
    // One byte more than allowed tells a file that grew while it was read.
    const std::size_t want = maxBytes + 1;
    // The extra byte lets an unchanged file be read without growing the buffer: for 40 bytes and a
    // limit of 100 the buffer holds 41, the first read can fill 40 and the next finds the end.
    data.resize(std::min(want, static_cast<std::size_t>(st.st_size) + 1));
    while (filled < want) {
        // Reached when the file is longer than its reported size. The buffer grows by up to 64 KiB
        // at a time but not past the limit plus one.
        if (filled == data.size()) data.resize(std::min(want, filled + 65536));
        ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) fail(EFBIG, path);
    // Cuts off the unused tail, so the string's length is the number of bytes read.
    data.resize(filled);
    return data;
}

}  // namespace dravik::AtomicFile
