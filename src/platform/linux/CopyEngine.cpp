/*
 * Copies one directory entry, its data and the chosen parts of its metadata, and answers 0 or an
 * errno. copyEntry() picks the way by type. With data, a regular file or link is built under a
 * temporary name in the destination folder and renamed when complete, so the final name never
 * shows a half-made copy. Without data, and for folders in either case, the parts go onto an entry
 * that must already exist. A folder's contents are not walked here.
 */
#include "platform/CopyEngine.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/Random.h"
#include "platform/RelativeFileOperations.h"
#include "platform/linux/Fd.h"
#include "platform/linux/InodeMetadata.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

// A random start once per process, then counted on: names stay unguessable
// without a random draw per file, and O_EXCL refuses any name already taken.
std::string leftoverName() {
    static std::atomic<std::uint64_t> next{randomUInt64()};
    // 16 hex digits and the closing NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(next.fetch_add(1)));
    return std::string(kCopyLeftoverPrefix) + hex;
}

// The ACL library reads and writes default lists by path only; this path leads it to the file
// already open, whatever its name is now.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Copies [from, from + length) at the same offset; 0 or the errno. The
// kernel copies within and, on newer kernels, across file systems; where it
// refuses, the bytes go through a buffer.
int copyRange(int in, int out, off_t from, off_t length, std::vector<char>& buffer) {
    // Both ways of copying advance these offsets, so the buffer takes over exactly where the
    // kernel stopped, even midway through a range.
    off_t inOffset = from;
    off_t outOffset = from;
    bool kernel = true;
    while (length > 0) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, static_cast<std::size_t>(length), 0);
            if (n > 0) {
                length -= n;
                continue;
            }
            if (n == 0) return 0;  // the source shrank meanwhile
            if (errno == EINTR) continue;
            // These mean the kernel cannot serve this pair of files. Others, such as ENOSPC, would
            // strike the buffered way too and are returned.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
            kernel = false;
        }
        // The buffer is the caller's: 1 MiB, allocated only when first needed and then reused for
        // the file's later ranges.
        if (buffer.empty()) buffer.resize(1 << 20);
        const auto want = static_cast<std::size_t>(std::min<off_t>(length, static_cast<off_t>(buffer.size())));
        const ssize_t n = ::pread(in, buffer.data(), want, inOffset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // pwrite may take fewer bytes than offered, so the rest of the chunk is offered again
        // before more is read.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(out, buffer.data() + written, static_cast<std::size_t>(n - written), outOffset);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += w;
            outOffset += w;
        }
        inOffset += n;
        length -= n;
    }
    return 0;
}

}  // namespace

std::optional<std::string> readLinkText(const DirectoryHandle& dir, std::string_view name, int* error) {
    const std::string n(name);
    std::vector<char> buffer(256);
    // A target of 256 bytes fills the first buffer, so it is read again with 512 and then known to
    // be whole.
    for (;;) {
        const ssize_t got = ::readlinkat(dir.descriptor(), n.c_str(), buffer.data(), buffer.size());
        if (got < 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        // readlinkat cuts the text short silently: a full buffer asks again.
        if (static_cast<std::size_t>(got) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(got));
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// The data regions of `in` only, so holes stay holes; the size is set last.
int copyData(int in, int out, off_t size) {
    std::vector<char> buffer;
    off_t position = 0;
    while (position < size) {
        off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            data = position;            // no hole search here: all of it is data
        }
        // Each round copies one data region and moves on to its end. A 1 MiB file with data only
        // at 0 to 4 KiB and 512 to 516 KiB takes two copies, and the last search answers ENXIO.
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        // The size is the one recorded when the source was opened; bytes added since are not
        // copied.
        if (hole < 0 || hole > size) hole = size;
        // Data that begins at or past the recorded size, as in a file that grew, ends the copy.
        if (hole <= data) break;
        if (int error = copyRange(in, out, data, hole - data, buffer)) return error;
        position = hole;
    }
    // A hole at the end writes nothing, so without this the copy would stop at its last data byte.
    return ::ftruncate(out, size) == 0 ? 0 : errno;
}

bool refusesAttributes(int error) { return error == ENOTSUP || error == EPERM; }

// A source whose file system has no attributes counts as having none. With tolerateRefusal, set
// when security is not asked for, the destination's first refusal ends the step as a success and
// the remaining attributes are not tried.
int copyAttributes(int from, int to, bool tolerateRefusal) {
    int error = 0;
    auto list = readGrowing([&](char* b, std::size_t n) { return ::flistxattr(from, b, n); }, &error);
    if (!list) return error == ENOTSUP ? 0 : error;
    for (const std::string& name : userAttributeNames(*list)) {
        const std::string full = "user." + name;
        auto value = readGrowing([&](char* b, std::size_t n) { return ::fgetxattr(from, full.c_str(), b, n); }, &error);
        if (!value) {
            if (error == ENODATA) continue;  // removed since the listing
            return error;
        }
        // Flag 0 creates or replaces. Attributes that only the destination has are left alone.
        if (::fsetxattr(to, full.c_str(), value->data(), value->size(), 0) != 0) {
            if (tolerateRefusal && refusesAttributes(errno)) return 0;
            return errno;
        }
    }
    return 0;
}

int copyDefaultAccessControl(int from, int to) {
    acl_t acl = ::acl_get_file(procPath(from).c_str(), ACL_TYPE_DEFAULT);
    if (!acl) return errno == ENOTSUP ? 0 : errno;
    int error = 0;
    // A folder without a default list yields an ACL with no entries, and then nothing is set.
    // errno is kept before acl_free can change it.
    if (::acl_entries(acl) > 0 && ::acl_set_file(procPath(to).c_str(), ACL_TYPE_DEFAULT, acl) != 0) error = errno;
    ::acl_free(acl);
    return error;
}

int copySecurity(int from, const FileStatus& source, int to, bool folder) {
    struct stat target {};
    if (::fstat(to, &target) != 0) return errno;
    // Owner first, then mode, then access list: a change of owner can clear the setuid and setgid
    // bits, which fchmod puts back, and a change of mode rewrites the mask of an access list
    // already in place.
    if (target.st_uid != source.owner || target.st_gid != source.group) {
        if (::fchown(to, source.owner, source.group) != 0) return errno;
    }
    if (::fchmod(to, static_cast<mode_t>(source.mode & 07777)) != 0) return errno;
    std::optional<std::string> text;
    if (int error = readAccessControl(from, text)) return error;
    if (text) {
        if (int error = writeAccessControl(to, *text)) return error;
    }
    return folder ? copyDefaultAccessControl(from, to) : 0;
}

// Access time first, then modification time, the order futimens and utimensat expect.
std::array<timespec, 2> timesOf(const FileStatus& source) {
    return {timespec{static_cast<time_t>(source.accessedTime.seconds), static_cast<long>(source.accessedTime.nanoseconds)},
            timespec{static_cast<time_t>(source.modifiedTime.seconds), static_cast<long>(source.modifiedTime.nanoseconds)}};
}

int setTimes(int to, const FileStatus& source) {
    const auto times = timesOf(source);
    return ::futimens(to, times.data()) == 0 ? 0 : errno;
}

// Attributes and security on an open destination; the times are set by the caller.
int copyDescriptorParts(int from, const FileStatus& source, int to, CopyParts parts, bool folder) {
    if (parts.attributes) {
        if (int error = copyAttributes(from, to, !parts.security)) return error;
    }
    if (parts.security) {
        if (int error = copySecurity(from, source, to, folder)) return error;
    }
    // copyFile() has written the data by now, so no later write moves the modification time. The
    // rename that follows changes the folder's times, not this one.
    if (parts.times) {
        if (int error = setTimes(to, source)) return error;
    }
    return 0;
}

int setFlags(int to, const FileStatus& source) { return setInodeFlags(to, source.flags & mappedFileFlags()); }

// Gives a descriptor the caller must close, or a negative errno. The status is read from the open
// descriptor, so it describes the very file that will be copied, even if the name is replaced
// meanwhile.
int openSource(const DirectoryHandle& dir, const std::string& name, FileStatus& status) {
    const std::string full = dir.childPath(name);
    if (int injected = fault::check(fault::Operation::open, full)) return -injected;
    // O_NOFOLLOW refuses a link put in the file's place, and O_NONBLOCK keeps the open from
    // waiting on a FIFO without a writer.
    const int fd = ::openat(dir.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -errno;
    if (int error = statxWithFaults(fd, "", AT_EMPTY_PATH, full, status)) {
        ::close(fd);
        return -error;
    }
    return fd;
}

int copyFile(const DirectoryHandle& fromDir, const std::string& fromName, const DirectoryHandle& toDir,
             const std::string& toName, CopyParts parts, const FileStatus* expected) {
    FileStatus source;
    const int opened = openSource(fromDir, fromName, source);
    if (opened < 0) return -opened;
    Fd in(opened);
    // A different file under the same name answers EAGAIN, but only when the caller supplied a
    // status to compare with; another type answers ENOTSUP in either case.
    if (source.type != FileType::regular || (expected && (source.inode != expected->inode ||
                                                          source.device != expected->device)))
        return source.type != FileType::regular ? ENOTSUP : EAGAIN;  // swapped since it was looked at

    const std::string temporary = leftoverName();
    if (int injected = fault::check(fault::Operation::create, toDir.childPath(toName))) return injected;
    // With security to copy, the file starts readable by its owner alone until the real owner,
    // mode and access list are set. Otherwise the umask applies: a source of 0666 under umask 022
    // becomes 0644.
    const mode_t initial = parts.security ? 0600 : static_cast<mode_t>(source.mode & 0777);
    Fd out(::openat(toDir.descriptor(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    initial));
    if (!out) return errno;
    // From here to the rename, each failure must leave through this, or the temporary file stays
    // behind.
    auto fail = [&](int error) {
        out.reset();
        ::unlinkat(toDir.descriptor(), temporary.c_str(), 0);
        return error;
    };
    if (parts.data) {
        if (int injected = fault::check(fault::Operation::write, toDir.childPath(toName))) return fail(injected);
        if (int error = copyData(in.get(), out.get(), static_cast<off_t>(source.size))) return fail(error);
    }
    if (int error = copyDescriptorParts(in.get(), source, out.get(), parts, false)) return fail(error);
    if (int error = renameExclusiveAt(toDir, temporary, toDir, toName)) return fail(error);
    // Flags wait for the rename, because one such as immutable would refuse it. An error here
    // therefore leaves the finished copy under its final name.
    return parts.times ? setFlags(out.get(), source) : 0;
}

// A link is handled by name, since opening it would follow it or fail. AT_SYMLINK_NOFOLLOW keeps
// the owner and time changes on the link and off its target.
int copyLink(const DirectoryHandle& fromDir, const std::string& fromName, const DirectoryHandle& toDir,
             const std::string& toName, CopyParts parts) {
    int error = 0;
    auto status = fromDir.statAt(fromName, &error);
    if (!status) return error;
    const FileStatus source = *status;
    auto text = readLinkText(fromDir, fromName, &error);
    if (!text) return error;
    const std::string temporary = leftoverName();
    if (int injected = fault::check(fault::Operation::create, toDir.childPath(toName))) return injected;
    if (::symlinkat(text->c_str(), toDir.descriptor(), temporary.c_str()) != 0) return errno;
    auto fail = [&](int e) {
        ::unlinkat(toDir.descriptor(), temporary.c_str(), 0);
        return e;
    };
    if (parts.security) {
        auto made = toDir.statAt(temporary, &error);
        if (!made) return fail(error);
        // An owner that already matches needs no change, which spares a call that may need
        // privilege.
        if ((made->owner != source.owner || made->group != source.group) &&
            ::fchownat(toDir.descriptor(), temporary.c_str(), source.owner, source.group, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno);
    }
    if (parts.times) {
        if (::utimensat(toDir.descriptor(), temporary.c_str(), timesOf(source).data(), AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno);
    }
    if (int e = renameExclusiveAt(toDir, temporary, toDir, toName)) return fail(e);
    return 0;
}

// The parts of an entry already at the destination, of the same type.
int copyOntoExisting(const DirectoryHandle& fromDir, const std::string& fromName, const DirectoryHandle& toDir,
                     const std::string& toName, CopyParts parts) {
    FileStatus source;
    const int opened = openSource(fromDir, fromName, source);
    if (opened < 0) return -opened;
    Fd in(opened);
    if (source.type != FileType::directory && source.type != FileType::regular) return ENOTSUP;
    if (int injected = fault::check(fault::Operation::write, toDir.childPath(toName))) return injected;
    // Reading is enough: the calls that set mode, owner, attributes and times go by who owns the
    // file, not by how it was opened, and a folder cannot be opened for writing.
    Fd out(::openat(toDir.descriptor(), toName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!out) return errno;
    struct stat target {};
    if (::fstat(out.get(), &target) != 0) return errno;
    const bool folder = source.type == FileType::directory;
    // A folder's parts onto something else answer ENOTDIR; a file's parts onto a folder answer
    // EISDIR.
    if (folder != S_ISDIR(target.st_mode)) return folder ? ENOTDIR : EISDIR;
    if (int error = copyDescriptorParts(in.get(), source, out.get(), parts, folder)) return error;
    return parts.times ? setFlags(out.get(), source) : 0;
}

}  // namespace

// A status passed as known saves a look at the source and also makes copyFile() insist on that
// same inode and device.
int copyEntry(const DirectoryHandle& fromDir, std::string_view fromName, const DirectoryHandle& toDir,
              std::string_view toName, CopyParts parts, const FileStatus* known) {
    const std::string from(fromName);
    const std::string to(toName);
    int error = 0;
    std::optional<FileStatus> status;
    if (known) status = *known;
    else status = fromDir.statAt(from, &error);
    if (!status) return error;
    switch (status->type) {
        case FileType::symbolicLink:
            if (parts.data) return copyLink(fromDir, from, toDir, to, parts);
            // Links carry no attributes or flags; only owner and times apply.
            if (!parts.security && !parts.times) return 0;
            if (parts.security &&
                ::fchownat(toDir.descriptor(), to.c_str(), status->owner, status->group, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            if (parts.times && ::utimensat(toDir.descriptor(), to.c_str(), timesOf(*status).data(), AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            return 0;
        case FileType::regular:
            return parts.data ? copyFile(fromDir, from, toDir, to, parts, known ? &*status : nullptr)
                              : copyOntoExisting(fromDir, from, toDir, to, parts);
        // The folder must have been made beforehand. Adding entries to it later moves its
        // modification time, so times copied before it is filled do not last.
        case FileType::directory:
            return copyOntoExisting(fromDir, from, toDir, to, parts);
        // FIFOs, sockets and devices are not copied.
        default:
            return ENOTSUP;
    }
}

}  // namespace dravik
