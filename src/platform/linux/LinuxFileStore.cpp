/*
 * Carries out the file store's operations on Linux, either by path or relative to an open folder.
 * An open or exclusive create yields a LinuxStoreFile, whose descriptor then serves reads, writes,
 * attributes, leases and flushing without looking the path up again. Many operations first ask
 * fault::check, and an injected error is returned before the system call is made. Errors travel as
 * errno values, 0 meaning success, or through an optional error pointer beside an empty result. A
 * caller that needs data on disk before a rename or swap must call barrier first, since neither of
 * those flushes file contents.
 */
#include "platform/linux/LinuxFileStore.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/FileFlags.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "platform/VolumeSpace.h"
#include "platform/linux/BtrfsFiles.h"
#include "platform/linux/Fd.h"
#include "platform/linux/InodeMetadata.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

// Callers name attributes without the namespace: "note" is stored as "user.note". Methods on open
// files and on paths share this spelling, so both reach the same attribute.
std::string userAttribute(std::string_view name) { return "user." + std::string(name); }

// Works on the inode behind m_fd, so a rename or swap of the path does not redirect an open
// object. m_path keeps the name given at opening and is not updated afterwards.
class LinuxStoreFile final : public CompressedFileStore::File {
public:
    LinuxStoreFile(Fd fd, std::string path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so the answer
    // concerns the open file even if its path now names another.
    std::optional<FileStatus> status(int* error) override {
        FileStatus s;
        if (int e = statxWithFaults(m_fd.get(), "", AT_EMPTY_PATH, m_path, s)) {
            if (error) *error = e;
            return std::nullopt;
        }
        return s;
    }

    // Makes one successful pread at most, so the result may be shorter than `size`, and 0 means
    // end of file. A caller that needs the full amount has to continue from offset plus the
    // result. `error` is written only on failure.
    long read(void* buffer, std::size_t size, std::int64_t offset, int* error) override {
        if (int injected = fault::check(fault::Operation::read, m_path)) {
            if (error) *error = injected;
            return -1;
        }
        // Caching off means leaving the cache as it was: pages someone else
        // had cached are served and kept, only the pages this read brings in
        // are dropped again. Which were cached is asked before the read and
        // without reading (a non-blocking read would start the I/O itself and
        // could take the pages it brought in for someone else's).
        std::vector<unsigned char> resident;
        // Zero also tells dropPagesBroughtIn that no sample was taken.
        std::size_t page = 0;
        if (m_noCache) page = residentPages(offset, size, resident);
        ssize_t n;
        // An interrupted pread has transferred nothing, so the identical call can be repeated.
        do {
            n = ::pread(m_fd.get(), buffer, size, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (error) *error = errno;
            return -1;
        }
        // Only the n bytes really read are considered, not the requested size. The test for n > 0
        // matters at end of file: posix_fadvise takes a length of 0 as "to the end of the file",
        // not as nothing.
        if (m_noCache && n > 0) dropPagesBroughtIn(offset, static_cast<std::size_t>(n), page, resident);
        return static_cast<long>(n);
    }

    // No read-ahead either: it would fill the cache past what is sampled.
    void noCache() override {
        m_noCache = true;
        ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_RANDOM);
    }

    // A null buffer of size 0 makes fgetxattr return the value's length without copying it. An
    // empty attribute therefore gives 0, while a missing one gives no value and ENODATA.
    std::optional<std::size_t> attributeSize(std::string_view name, int* error) override {
        if (int injected = fault::check(fault::Operation::other, m_path)) {
            if (error) *error = injected;
            return std::nullopt;
        }
        const std::string userName = "user." + std::string(name);
        const ssize_t size = ::fgetxattr(m_fd.get(), userName.c_str(), nullptr, 0);
        if (size < 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        return static_cast<std::size_t>(size);
    }

    // Repeats pwrite until everything is accepted: if 4 of 10 bytes at offset 100 are taken, the
    // next call sends 6 at 104. After an error, the earlier part may already be in the file. A
    // size of 0 succeeds without a system call.
    int write(const void* buffer, std::size_t size, std::int64_t offset) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        const char* bytes = static_cast<const char*>(buffer);
        while (size > 0) {
            const ssize_t n = ::pwrite(m_fd.get(), bytes, size, static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // No progress and no errno: without this exit the loop could repeat forever.
            if (n == 0) return EIO;
            bytes += n;
            size -= static_cast<std::size_t>(n);
            offset += n;
        }
        return 0;
    }

    // No Linux file system keeps either.
    int writeResourceFork(std::string_view, std::uint64_t) override { return ENOTSUP; }
    int writeCompressionHeader(std::string_view) override { return ENOTSUP; }

    // flistxattr returns names of several namespaces in one NUL-separated block, which
    // userAttributeNames turns into the result. The list can change size between calls, so the
    // system call is passed as a callable that takes its buffer and size.
    std::optional<std::vector<std::string>> attributeNames(int* error) override {
        if (int injected = fault::check(fault::Operation::other, m_path)) {
            if (error) *error = injected;
            return std::nullopt;
        }
        const auto list = readGrowing([&](char* b, std::size_t n) { return ::flistxattr(m_fd.get(), b, n); }, error);
        if (!list) return std::nullopt;
        return userAttributeNames(*list);
    }

    // Checked as a read, whereas attributeSize is checked as another operation, so a test can fail
    // the value while its size is still answered.
    std::optional<std::string> attribute(std::string_view name, int* error) override {
        if (int injected = fault::check(fault::Operation::read, m_path)) {
            if (error) *error = injected;
            return std::nullopt;
        }
        const std::string full = userAttribute(name);
        return readGrowing([&](char* b, std::size_t n) { return ::fgetxattr(m_fd.get(), full.c_str(), b, n); },
                           error);
    }

    // Flags of 0 let the call create the attribute or replace an existing value.
    int setAttribute(std::string_view name, std::string_view value) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        const std::string full = userAttribute(name);
        return ::fsetxattr(m_fd.get(), full.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
    }

    // Removing an absent attribute is reported as ENODATA, not as success.
    int removeAttribute(std::string_view name) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        const std::string full = userAttribute(name);
        return ::fremovexattr(m_fd.get(), full.c_str()) == 0 ? 0 : errno;
    }

    // The output is cleared before the fault check, so a failure there cannot leave text from an
    // earlier call behind.
    int accessControl(std::optional<std::string>& text) override {
        text.reset();
        if (int injected = fault::check(fault::Operation::read, m_path)) return injected;
        return readAccessControl(m_fd.get(), text);
    }

    int setAccessControl(const std::string& value) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        return writeAccessControl(m_fd.get(), value);
    }

    // An owner of -1 leaves the user unchanged. Changing the group can make the kernel clear the
    // set-user-ID and set-group-ID bits, so when both are restored, setMode belongs after this
    // call.
    int setGroup(std::uint32_t group) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        return ::fchown(m_fd.get(), static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 ? 0 : errno;
    }

    int setFlags(std::uint32_t flags) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        return setInodeFlags(m_fd.get(), flags);
    }

    // The mask drops the file type bits a stat mode carries: 0100644 becomes 0644. The set-ID and
    // sticky bits are kept.
    int setMode(std::uint32_t mode) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        return ::fchmod(m_fd.get(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
    }

    // futimens expects the access time first, then the modification time. A later write moves the
    // modification time again, so this belongs after the last write.
    int setTimes(UnixTimestamp accessed, UnixTimestamp modified) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        const timespec times[2] = {{static_cast<time_t>(accessed.seconds), static_cast<long>(accessed.nanoseconds)},
                                   {static_cast<time_t>(modified.seconds), static_cast<long>(modified.nanoseconds)}};
        return ::futimens(m_fd.get(), times) == 0 ? 0 : errno;
    }

    // Linux keeps a birth time on some file systems but offers no call to set it.
    int setCreationDate(UnixTimestamp) override { return 0; }

    // fdatasync waits for the data and the metadata needed to read it back, such as a changed
    // size, but need not write timestamps.
    int barrier() override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        return ::fdatasync(m_fd.get()) == 0 ? 0 : errno;
    }

    // The file system is asked first, so anything but Btrfs gets ENOTSUP before a Btrfs request is
    // sent to it.
    int setStoredCompression(StoredCompression compression) override {
        if (int injected = fault::check(fault::Operation::write, m_path)) return injected;
        if (!btrfs::isBtrfs(m_fd.get())) return ENOTSUP;
        return btrfs::setCompression(m_fd.get(), compression);
    }

    std::optional<StoredExtents> storedExtents(int* error) override {
        if (int injected = fault::check(fault::Operation::read, m_path)) {
            if (error) *error = injected;
            return std::nullopt;
        }
        return btrfs::extents(m_fd.get(), error);
    }

    // A read lease, which the kernel refuses while the file is open for
    // writing anywhere. Its break is announced with SIGURG, which is ignored
    // unless handled, not with the default SIGIO, which would end the
    // process: the break itself is read with F_GETLEASE.
    int holdAgainstWriters() override {
        if (int injected = fault::check(fault::Operation::other, m_path)) return injected;
        // The signal is chosen before the lease exists; in the other order, a break arriving
        // between the two calls would still raise SIGIO.
        if (::fcntl(m_fd.get(), F_SETSIG, SIGURG) != 0) return errno;
        // The kernel grants a read lease only on a descriptor opened read-only, so this suits
        // files from openForReading or openForReadingAt, not those created here with O_RDWR.
        if (::fcntl(m_fd.get(), F_SETLEASE, F_RDLCK) != 0) return errno;
        m_leased = true;
        return 0;
    }

    // While a writer's open is breaking the lease, F_GETLEASE reports the type it must change to,
    // F_UNLCK, instead of F_RDLCK. It gives the same answer once the kernel has removed the lease
    // after its time limit, so true also means the protection may already be gone.
    bool writerWaiting() override { return m_leased && ::fcntl(m_fd.get(), F_GETLEASE) != F_RDLCK; }

    // Giving up the lease lets a blocked writer's open go on. Without a lease this does nothing,
    // so it can be called repeatedly.
    void releaseWriters() override {
        if (!m_leased) return;
        ::fcntl(m_fd.get(), F_SETLEASE, F_UNLCK);
        m_leased = false;
    }

    // Covers the whole file, whoever cached the pages, unlike the selective dropping after a read.
    // Dirty pages are not discarded, so it achieves most after barrier.
    void dropCachedPages() override { ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_DONTNEED); }

    // Lent to LinuxFileStore::barrier; this object keeps ownership, so the borrower must not close
    // it.
    int descriptor() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

private:
    // The bytes at `offset` the page cache already holds, read without any
    // I/O; 0 when none are cached or the file system cannot tell.
    // Which pages of [offset, offset + size) are in the page cache, one
    // entry per page from the page holding `offset`; the page size, or 0 when
    // the system cannot say (then every page counts as brought in).
    std::size_t residentPages(std::int64_t offset, std::size_t size, std::vector<unsigned char>& resident) const {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // mmap needs a page-aligned offset, so the range is widened downwards. With 4096-byte
        // pages, offset 5000 and size 4000 give first 4096 and length 4904, which touches two
        // pages.
        const auto first = static_cast<std::size_t>(offset) / page * page;
        const std::size_t length = static_cast<std::size_t>(offset) + size - first;
        if (size == 0) return 0;
        // Mapping reads nothing by itself, and the memory is never touched, so the sample does not
        // bring pages into the cache.
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_fd.get(), static_cast<off_t>(first));
        if (map == MAP_FAILED) return 0;
        // mincore writes one byte per page, including a partly covered last one, so the count is
        // rounded up: 4904 bytes need 2 entries. A smaller vector would be overrun.
        resident.assign((length + page - 1) / page, 0);
        const bool known = ::mincore(map, length, resident.data()) == 0;
        ::munmap(map, length);
        // A failed mincore may have filled part of the vector. Zeros make every page count as
        // brought in, while the page size is still valid for the caller.
        if (!known) resident.assign(resident.size(), 0);
        return page;
    }

    // Drops each run of pages the read at `offset` brought in. A hint, so a
    // refusal changes nothing.
    void dropPagesBroughtIn(std::int64_t offset, std::size_t size, std::size_t page,
                            const std::vector<unsigned char>& resident) const {
        if (page == 0) {
            ::posix_fadvise(m_fd.get(), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
            return;
        }
        // Page numbers from first up to but excluding end: offset 5000 with 4000 bytes read gives
        // 1 and 3, so pages 1 and 2. Subtracting first turns a page number into an index into
        // `resident`. A read never returns more than was requested, so the index stays within the
        // sample.
        const std::size_t first = static_cast<std::size_t>(offset) / page;
        const std::size_t end = (static_cast<std::size_t>(offset) + size + page - 1) / page;
        std::size_t index = first;
        while (index < end) {
            // Only the lowest bit of a mincore entry is defined, hence the mask.
            if (resident[index - first] & 1) {
                ++index;
                continue;
            }
            // Neighbouring pages share one call. With first 1 and samples 1, 0, 0, 1, the run
            // covers pages 2 and 3, giving offset 8192 and length 8192. Whole pages are passed
            // because the kernel leaves partly covered ones in place.
            const std::size_t runStart = index;
            while (index < end && !(resident[index - first] & 1)) ++index;
            ::posix_fadvise(m_fd.get(), static_cast<off_t>(runStart * page),
                            static_cast<off_t>((index - runStart) * page), POSIX_FADV_DONTNEED);
        }
    }

    Fd m_fd;
    std::string m_path;  // names the file to the fault seam
    bool m_noCache = false;
    // True from a granted lease until its release. Without it, writerWaiting would take the
    // F_UNLCK of a file that never had a lease for a waiting writer.
    bool m_leased = false;
};

}  // namespace

const DirectorySource& LinuxFileStore::directories() const { return DirectorySource::system(); }

std::unique_ptr<CompressedFileStore::File> LinuxFileStore::openForReading(const std::string& path, int* error) const {
    if (int injected = fault::check(fault::Operation::open, path)) {
        if (error) *error = injected;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW refuses a
    // symbolic link as the last component with ELOOP. The kind of file is not checked here;
    // status() tells it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::make_unique<LinuxStoreFile>(std::move(fd), path);
}

std::optional<FileStatus> LinuxFileStore::statNoFollow(const std::string& path, int* error) const {
    // The qualified name selects the free function; unqualified, the call would find this method
    // again.
    return dravik::statNoFollow(path, error);
}

// AT_EACCESS asks with the effective user and group, as a real open would, instead of the real
// ones. The answer holds only for the moment of the call.
int LinuxFileStore::writeAccess(const std::string& path) const {
    if (int injected = fault::check(fault::Operation::other, path)) return injected;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::uint32_t LinuxFileStore::currentUserID() const { return static_cast<std::uint32_t>(::getuid()); }

std::unique_ptr<CompressedFileStore::File> LinuxFileStore::createExclusive(const std::string& path, int* error) const {
    if (int injected = fault::check(fault::Operation::create, path)) {
        if (error) *error = injected;
        return nullptr;
    }
    // O_EXCL makes the existence check and the creation one step: any entry of that name, even a
    // dangling link, gives EEXIST. Mode 0600 keeps other users out until setMode applies the final
    // permissions, and O_RDWR lets the contents be read back.
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::make_unique<LinuxStoreFile>(std::move(fd), path);
}

// Both names must exist on the same file system. The exchange is atomic, so neither name is
// missing at any moment, and both fault checks come first so that an injected error leaves the
// pair as it was.
int LinuxFileStore::swap(const std::string& first, const std::string& second) const {
    if (int injected = fault::check(fault::Operation::rename, first)) return injected;
    if (int injected = fault::check(fault::Operation::rename, second)) return injected;
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// Turns the helper's std::system_error into the numeric result used by the other methods; an
// exception of another type still reaches the caller.
int LinuxFileStore::renameExclusive(const std::string& from, const std::string& to) const {
    try {
        dravik::renameExclusive(from, to);
        return 0;
    } catch (const std::system_error& e) {
        return e.code().value();
    }
}

// Removes the name itself, so a symbolic link goes and its target stays. An already open file
// keeps working through its descriptor.
int LinuxFileStore::unlink(const std::string& path) const {
    if (int injected = fault::check(fault::Operation::remove, path)) return injected;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> LinuxFileStore::attributeNoFollow(const std::string& path, std::string_view name,
                                                             std::size_t maxBytes, int* error) const {
    if (int injected = fault::check(fault::Operation::read, path)) {
        if (error) *error = injected;
        return std::nullopt;
    }
    const std::string full = userAttribute(name);
    // With a nonzero limit, a longer value fails with ERANGE instead of being cut off. A shorter
    // one is trimmed below: 5 bytes read under a limit of 64 give a string of 5.
    std::string value(maxBytes, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), full.c_str(), value.data(), value.size());
    if (n < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// Acts on a link itself, and Linux does not allow user attributes on symbolic links, so such a
// path fails instead of changing the target.
int LinuxFileStore::setAttributeNoFollow(const std::string& path, std::string_view name,
                                         std::string_view value) const {
    if (int injected = fault::check(fault::Operation::write, path)) return injected;
    const std::string full = userAttribute(name);
    return ::lsetxattr(path.c_str(), full.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// No value means the space is unknown, whatever the reason; a full volume is a value of 0.
std::optional<std::int64_t> LinuxFileStore::freeSpace(const std::string& path) const {
    if (fault::check(fault::Operation::stat, path)) return std::nullopt;
    const auto space = readVolumeSpace(path);
    if (!space) return std::nullopt;
    return space->availableBytes();
}

int LinuxFileStore::setTimesNoFollow(const std::string& path, UnixTimestamp accessed, UnixTimestamp modified) const {
    if (int injected = fault::check(fault::Operation::write, path)) return injected;
    const timespec times[2] = {{static_cast<time_t>(accessed.seconds), static_cast<long>(accessed.nanoseconds)},
                               {static_cast<time_t>(modified.seconds), static_cast<long>(modified.nanoseconds)}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

CompressionSupport LinuxFileStore::compressionSupport(const std::string& path) const {
    // The result has no room for an error number, so an injected ENOENT becomes missing and any
    // other injected error becomes otherFileSystem.
    if (int injected = fault::check(fault::Operation::stat, path))
        return injected == ENOENT ? CompressionSupport::missing : CompressionSupport::otherFileSystem;
    return btrfs::support(path);
}

// syncfs finds the volume through any descriptor on it, so opening the folder is enough; a path
// that is not a folder gives ENOTDIR. This writes back the whole volume, not just that folder.
int LinuxFileStore::syncVolume(const std::string& path) const {
    if (int injected = fault::check(fault::Operation::sync, path)) return injected;
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    return ::syncfs(fd.get()) == 0 ? 0 : errno;
}

std::optional<DirectoryHandle> LinuxFileStore::openFolder(const std::string& path, int* error) const {
    return DirectoryHandle::open(path, error);
}

// The lookup starts at the folder's descriptor, so renaming or replacing the folder's path does
// not divert it. The joined path only labels the file and its fault checks.
std::unique_ptr<CompressedFileStore::File> LinuxFileStore::openForReadingAt(const DirectoryHandle& folder,
                                                                           std::string_view name, int* error) const {
    const std::string path = folder.childPath(name);
    // openat alone would accept an absolute name or one with slashes, which could lead out of the
    // folder, so the name is tested before anything is opened. From here `e` carries the first
    // error, whichever step produced it.
    int e = isEntryName(name) ? fault::check(fault::Operation::open, path) : EINVAL;
    Fd fd;
    if (!e) {
        // A string_view need not end in NUL, so it is copied into a string, which lives until the
        // call has returned.
        fd = Fd(::openat(folder.descriptor(), std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) e = errno;
    }
    if (e) {
        if (error) *error = e;
        return nullptr;
    }
    return std::make_unique<LinuxStoreFile>(std::move(fd), path);
}

std::optional<FileStatus> LinuxFileStore::statAt(const DirectoryHandle& folder, std::string_view name,
                                                 int* error) const {
    if (!isEntryName(name)) {
        if (error) *error = EINVAL;
        return std::nullopt;
    }
    return folder.statAt(name, error);
}

// Follows the same steps as openForReadingAt, with the exclusive flags and private mode of
// createExclusive.
std::unique_ptr<CompressedFileStore::File> LinuxFileStore::createExclusiveAt(const DirectoryHandle& folder,
                                                                            std::string_view name, int* error) const {
    const std::string path = folder.childPath(name);
    int e = isEntryName(name) ? fault::check(fault::Operation::create, path) : EINVAL;
    Fd fd;
    if (!e) {
        fd = Fd(::openat(folder.descriptor(), std::string(name).c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) e = errno;
    }
    if (e) {
        if (error) *error = e;
        return nullptr;
    }
    return std::make_unique<LinuxStoreFile>(std::move(fd), path);
}

// Both names are tested before either fault check, so a bad second name gives EINVAL whatever
// faults are set for the first. The same folder descriptor serves both sides, which keeps the
// exchange within that folder.
int LinuxFileStore::swapAt(const DirectoryHandle& folder, std::string_view first, std::string_view second) const {
    if (!isEntryName(first) || !isEntryName(second)) return EINVAL;
    if (int injected = fault::check(fault::Operation::rename, folder.childPath(first))) return injected;
    if (int injected = fault::check(fault::Operation::rename, folder.childPath(second))) return injected;
    return ::renameat2(folder.descriptor(), std::string(first).c_str(), folder.descriptor(),
                       std::string(second).c_str(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

int LinuxFileStore::renameExclusiveAt(const DirectoryHandle& folder, std::string_view from,
                                      std::string_view to) const {
    if (!isEntryName(from) || !isEntryName(to)) return EINVAL;
    return dravik::renameExclusiveAt(folder, from, folder, to);
}

int LinuxFileStore::unlinkAt(const DirectoryHandle& folder, std::string_view name) const {
    if (!isEntryName(name)) return EINVAL;
    return removeFileAt(folder, name);
}

// Only these files are written back: syncfs would write every dirty page
// of the volume (whatever other programs left in the cache) inside each
// barrier. Their writeback is started for all of them first, so the
// devices work on the whole set at once, and each fdatasync then waits for
// its own data, writes its metadata and flushes the disk's cache.
//
// Btrfs is the exception: each fdatasync there writes its own log and
// flushes the disk, so one commit of the volume (syncfs) serves the whole
// set, and each fdatasync after it finds nothing left to write but still
// reports its own file's write-back error.
std::vector<int> LinuxFileStore::barrier(const std::vector<File*>& files) const {
    // A single file gains nothing from a head start, as its own fdatasync does all the work. The
    // test also keeps front() away from an empty list.
    if (files.size() > 1) {
        const auto* first = dynamic_cast<const LinuxStoreFile*>(files.front());
        // Only the first file is asked, so it decides for the whole set. An injected sync fault is
        // not returned: it just selects the other branch, and the results still come from the base
        // class.
        if (first && btrfs::isBtrfs(first->descriptor()) &&
            fault::check(fault::Operation::sync, first->path()) == 0) {
            ::syncfs(first->descriptor());  // a failure shows in the fdatasyncs
        } else {
            // Offset 0 and length 0 cover the whole file, and the WRITE flag alone starts
            // writeback without waiting for it to finish. Files of another class are skipped here
            // but still passed on below.
            for (File* file : files)
                if (const auto* own = dynamic_cast<const LinuxStoreFile*>(file))
                    // Only a head start: fdatasync reports any write-back error.
                    ::sync_file_range(own->descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    // The preparation above only affects speed; the results returned come from this call, so it
    // must run in every case.
    return CompressedFileStore::barrier(files);
}

// The store is built on the first call, which C++ makes safe even when threads arrive together,
// and every caller shares that one object.
const CompressedFileStore& CompressedFileStore::system() {
    static const LinuxFileStore store;
    return store;
}

}  // namespace dravik
