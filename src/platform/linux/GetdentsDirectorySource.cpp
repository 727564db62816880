/*
 * Reads folders in raw batches through DirectoryHandle and turns each record into a
 * DirectoryEntryRecord, asking for the entry's status unless that is deferred. A caller opens a
 * folder, fills its buffer with readBatch and steps through it with parseEntry, moving on by each
 * record's length. A folder opened by path reads its own status to learn which mount it is on; one
 * opened beneath another takes that from its base. The two name listings work apart from this and
 * read no entry's status.
 */
#include "platform/linux/GetdentsDirectorySource.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/CloneInfo.h"
#include "platform/DirectoryHandle.h"
#include "platform/FaultInjection.h"
#include "platform/RelativeFileOperations.h"
#include "platform/linux/StatConversion.h"

namespace dravik {

namespace {

// One open folder. status() fills its cache without a lock, so calls of it on one object must not
// overlap.
class GetdentsDirectory final : public DirectorySource::Directory {
public:
    // A status that cannot be read does not fail the opening. m_mount then stays empty, so
    // parseEntry defers no folder, and status() answers EIO without trying again.
    explicit GetdentsDirectory(DirectoryHandle handle) : m_handle(std::move(handle)) {
        int error = 0;
        m_status = m_handle.status(&error);
        m_statusRead = true;
        if (m_status) m_mount = mountOf(*m_status);
    }

    // A folder opened beneath `base` across no mount lies on base's mount:
    // entries are told from it by base's device and mount id, and the
    // folder's own status is read only when asked for (one statx less per
    // folder of a walk).
    GetdentsDirectory(DirectoryHandle handle, const GetdentsDirectory& base)
        : m_handle(std::move(handle)), m_mount(base.m_mount) {}

    // Returns the bytes filled, or -1 with the errno in `error`. The handle reports failure as a
    // negative errno: -13 from it becomes -1 here with `*error` set to 13.
    long readBatch(char* buffer, std::size_t size, int* error) override {
        if (int injected = fault::check(fault::Operation::list, m_handle.path())) {
            if (error) *error = injected;
            return -1;
        }
        long n = m_handle.readBatch(buffer, size);
        if (n < 0) {
            if (error) *error = static_cast<int>(-n);
            return -1;
        }
        return n;
    }

    // False means no record could be decoded at `offset`. An entry whose status cannot be read
    // still gives true, with `out.error` set, so one bad entry does not end the batch. The length
    // is filled in before the status is tried, because the caller needs it to reach the next
    // record.
    bool parseEntry(const char* filled, std::size_t filledBytes, std::size_t offset,
                    DirectoryEntryRecord& out) override {
        DirectoryHandle::Entry entry{};
        std::size_t length = 0;
        if (!DirectoryHandle::entryAt(filled, filledBytes, offset, entry, length)) return false;
        out = DirectoryEntryRecord{};
        out.length = length;
        out.name = entry.name;
        // These two carry only a name and a length; the caller has to pass over them.
        if (entry.name == "." || entry.name == "..") return true;
        // Type and inode come from the listing and the device from this folder, so no statx is
        // needed. At a mount point that describes the covered folder, not the mounted one, hence
        // the deferred mark. An entry with an unknown type hint takes the full path below.
        if (m_deferFolders && entry.typeHint == FileType::directory && m_mount) {
            out.objectType = DirectoryObjectType::directory;
            out.deviceID = m_mount->device;
            out.fileID = entry.inode;
            out.statusDeferred = true;
            return true;
        }
        FileStatus status;
        // The direct statx bypasses the fault seam, so it is used only while no faults are set up.
        if (int error = fault::current() ? fullStatus(entry.name, status) : walkStatus(entry.name, status)) {
            out.error = error;
            return true;
        }
        out.objectType = DirectoryObjectType::from(status.type);
        out.deviceID = status.device;
        out.fileID = status.inode;
        out.flags = status.flags;
        // As the bulk answer of the file system gives it: a link count for
        // files, none for folders.
        if (status.type != FileType::directory)
            out.linkCount = status.linkCount > std::numeric_limits<std::uint32_t>::max()
                                ? std::numeric_limits<std::uint32_t>::max()
                                : static_cast<std::uint32_t>(status.linkCount);
        // An unknown size is given as 0 with the flag off, so 0 alone does not mean that nothing
        // is allocated.
        out.hasAllocatedSize = status.allocatedSizeKnown;
        out.allocatedSize = status.allocatedSizeKnown ? status.allocatedSize : 0;
        out.mountStatus = startsAnotherMount(status, m_mount) ? 1 : 0;
        CloneInfo clone = CloneInfo::of(status);
        out.cloneID = clone.cloneID;
        out.cloneReferenceCount = clone.referenceCount;
        return true;
    }

    std::optional<FileStatus> statEntry(std::string_view name, int* error) override {
        return m_handle.statAt(name, error);
    }

    // Reads the status at most once, even when that fails, and later calls repeat the first
    // answer. A failure is always given as EIO, and `error` is left alone on success.
    std::optional<FileStatus> status(int* error) override {
        if (!m_statusRead) {
            int statusError = 0;
            m_status = m_handle.status(&statusError);
            m_statusRead = true;
        }
        if (!m_status && error) *error = EIO;
        return m_status;
    }

    // Applies to entries parsed from now on; nothing turns it off again.
    void deferFolderStatus() override { m_deferFolders = true; }

    const DirectoryHandle& handle() const { return m_handle; }

private:
    // The entry's status, through the fault seam: 0 or the errno.
    int fullStatus(std::string_view listedName, FileStatus& out) const {
        int error = 0;
        auto status = m_handle.statAtListed(listedName, &error);
        // Returning 0 here would pass for success with `out` unfilled, so a failure without an
        // errno becomes EIO.
        if (!status) return error ? error : EIO;
        out = *status;
        return 0;
    }

    // The entry's status as a walk reads it, with no fault seam to consult.
    // `listedName` ends in the NUL of its listing.
    int walkStatus(std::string_view listedName, FileStatus& out) const {
        struct statx st {};
        if (::statx(m_handle.descriptor(), listedName.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask,
                    &st) != 0)
            return errno ? errno : EIO;
        out = walkStatusFromStatx(st);
        return 0;
    }

    // The device and mount id of `status`, all that startsAnotherMount
    // compares an entry with.
    static FileStatus mountOf(const FileStatus& status) {
        // The other fields keep their defaults, so the result must not be handed out as the
        // folder's status; that is what m_status is for.
        FileStatus mount;
        mount.device = status.device;
        mount.mountID = status.mountID;
        return mount;
    }

    DirectoryHandle m_handle;
    std::optional<FileStatus> m_mount;  // set once built; read by folders opened beneath this one
    std::optional<FileStatus> m_status;
    // Tells "not read yet" from "could not be read", since m_status is empty in both cases.
    bool m_statusRead = false;
    bool m_deferFolders = false;
};

}  // namespace

std::unique_ptr<DirectorySource::Directory> GetdentsDirectorySource::open(const std::string& path, int* error) const {
    auto handle = DirectoryHandle::open(path, error);
    if (!handle) return nullptr;
    return std::make_unique<GetdentsDirectory>(std::move(*handle));
}

std::unique_ptr<DirectorySource::Directory> GetdentsDirectorySource::openBeneath(const Directory& base,
                                                                                std::string_view relative,
                                                                                const std::string& fullPath,
                                                                                int* error) const {
    const auto* ours = dynamic_cast<const GetdentsDirectory*>(&base);
    // A base from another source has no handle to start from, so the folder is opened by its full
    // path and reads its own status.
    if (ours == nullptr) return open(fullPath, error);
    // Refusing to cross a mount is what lets the new folder take over the base's m_mount. If a
    // crossing were let through, its entries would be compared with the wrong mount.
    auto handle = openDirectoryBeneath(ours->handle(), relative, error, MountCrossing::refused);
    if (!handle) return nullptr;
    return std::make_unique<GetdentsDirectory>(std::move(*handle), *ours);
}

// Returns 0 or an errno. The type is only what the listing says, and some file systems leave it
// unknown.
int GetdentsDirectorySource::listTypedNames(const std::string& path, std::vector<char>& buffer,
                                            const TypedNameBody& body) const {
    int error = 0;
    auto handle = DirectoryHandle::open(path, &error);
    if (!handle) return error ? error : EIO;
    return handle->readEntries(buffer, [&](const DirectoryHandle::Entry& entry) {
        return body(entry.name, DirectoryObjectType::from(entry.typeHint));
    });
}

// Gives all the names or none: an error halfway drops those already read.
std::optional<std::vector<std::string>> GetdentsDirectorySource::listNames(const std::string& path, int* error) const {
    if (int injected = fault::check(fault::Operation::list, path)) {
        if (error) *error = injected;
        return std::nullopt;
    }
    // A link as the last component fails here instead of being followed, and so does anything that
    // is not a folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    // On success the stream owns `fd` and closedir closes it; on failure it is still ours to
    // close. The errno is copied first because close may change it.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        if (error) *error = errno;
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call so that an older value is not taken for a failure.
        errno = 0;
        struct dirent* d = ::readdir(dir);
        if (d == nullptr) {
            int e = errno;
            ::closedir(dir);
            if (e != 0) {
                if (error) *error = e;
                return std::nullopt;
            }
            return names;
        }
        std::string_view name(d->d_name);
        if (name.empty() || name == "." || name == "..") continue;
        // The name is copied because the next readdir may overwrite it.
        names.emplace_back(name);
    }
}

const DirectorySource& DirectorySource::system() {
    static const GetdentsDirectorySource source;
    return source;
}

}  // namespace dravik
