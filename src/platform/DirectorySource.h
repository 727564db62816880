#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace dravik {

// Object-type codes of a folder entry, as the bulk reader reports them.
namespace DirectoryObjectType {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t regular = 1;
inline constexpr std::uint32_t directory = 2;
inline constexpr std::uint32_t blockDevice = 3;
inline constexpr std::uint32_t characterDevice = 4;
inline constexpr std::uint32_t symbolicLink = 5;
inline constexpr std::uint32_t socket = 6;
inline constexpr std::uint32_t fifo = 7;

std::uint32_t from(FileType type);
}  // namespace DirectoryObjectType

// True when `entry`, seen in a folder whose own status is `folder`, is
// where another mount starts: a mount root, or another device or mount id
// than the folder's. The mount id matters because a bind mount of the same
// file system keeps the device, and entering it would count the same files
// again (or never end).
bool startsAnotherMount(const FileStatus& entry, const std::optional<FileStatus>& folder);

// What one bulk record tells of one entry. The name is the raw bytes on
// disk and lives in the reader's buffer until its next batch.
struct DirectoryEntryRecord {
    std::size_t length = 0;  // bytes the record takes in the buffer
    std::string_view name;
    int error = 0;           // errno of the entry's attributes; 0 when they were read
    std::uint32_t objectType = DirectoryObjectType::none;
    std::uint64_t deviceID = 0;  // the whole dev_t
    std::uint64_t fileID = 0;
    std::uint32_t flags = 0;
    std::uint32_t mountStatus = 0;  // nonzero: another mount starts at this entry
    std::uint32_t linkCount = 0;
    std::int64_t allocatedSize = 0;
    bool hasAllocatedSize = false;
    std::uint64_t cloneID = 0;
    std::uint32_t cloneReferenceCount = 0;
    std::optional<std::uint32_t> entryCount;
    // A folder by the listing's own type, its status not read (see
    // Directory::deferFolderStatus): deviceID is the listed folder's.
    bool statusDeferred = false;
};

// Reads folders in batches into a caller's buffer, with a per-entry and a
// whole-folder fallback. The directory reader of the storage scan is built
// on it; tests put a scripted source in its place.
class DirectorySource {
public:
    // One open folder. Used by one thread at a time; closed when destroyed.
    class Directory {
    public:
        virtual ~Directory() = default;
        // Fills `buffer` with the next batch of records: the bytes filled,
        // 0 at the end of the folder, or -1 with *error set.
        virtual long readBatch(char* buffer, std::size_t size, int* error) = 0;
        // Decodes the record at `offset` of the `filled` bytes. False when
        // the record is malformed; an entry whose attributes could not be
        // read is decoded with its errno in `error`.
        virtual bool parseEntry(const char* filled, std::size_t filledBytes, std::size_t offset,
                                DirectoryEntryRecord& out) = 0;
        // The status of the entry `name` (raw bytes), never following it.
        virtual std::optional<FileStatus> statEntry(std::string_view name, int* error) = 0;
        // The folder's own status.
        virtual std::optional<FileStatus> status(int* error) = 0;
        // From now on, an entry the listing itself types as a folder comes
        // without its status read (`statusDeferred`): for a walk that reads
        // each such folder anyway and looks at its status then, on whichever
        // thread reads it. Ignored by a source whose listing types nothing.
        virtual void deferFolderStatus() {}
    };

    virtual ~DirectorySource() = default;

    // Opens a folder for reading. A link as the last component is not
    // followed (it fails with ELOOP or ENOTDIR), so a folder swapped for a
    // link is never read through it.
    virtual std::unique_ptr<Directory> open(const std::string& path, int* error) const = 0;
    // The names in a folder by a plain listing, in listing order, without
    // "." and "..": the fallback where batches fail.
    virtual std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const = 0;
    // True when every bulk record already is a full per-entry status, so a
    // regular file that reports 0 allocated bytes is truly empty and a
    // second look would say the same.
    virtual bool bulkSizesAreFinal() const = 0;

    // Opens the folder `relative` (a plain relative path) below `base`, a
    // folder this source opened: resolved beneath `base`, through no link
    // and across no mount, so a folder swapped for a link or a mount
    // between its listing and its reading is refused (ELOOP, EXDEV,
    // ENOTDIR, ENOENT) rather than read elsewhere. An empty `relative`
    // opens `base` again. `fullPath` names the folder to faults and errors.
    // May be called from several threads at once on one `base`. This
    // default opens `fullPath`.
    virtual std::unique_ptr<Directory> openBeneath(const Directory& base, std::string_view relative,
                                                   const std::string& fullPath, int* error) const;
    // The status of `path`, never following a final link.
    virtual std::optional<FileStatus> statPath(const std::string& path, int* error) const;

    // Lists `path` (never through a final link) by name and the type the
    // listing itself gives (DirectoryObjectType; none where it gives none),
    // with no status read per entry: for walks that look for names and
    // need the status of a few entries only. `buffer` is the caller's and
    // is reused between calls. `body` returns false to stop. Returns 0, or
    // the errno that stopped the listing. This default reads whole records.
    using TypedNameBody = std::function<bool(std::string_view name, std::uint32_t objectType)>;
    virtual int listTypedNames(const std::string& path, std::vector<char>& buffer, const TypedNameBody& body) const;

    // The longest path the system opens by name, its final NUL included:
    // deeper folders count as unreadable.
    static constexpr std::size_t kMaxPathLength = 4096;

    // getdents64 batches with one statx per entry (per entry not typed as a
    // folder, when the reader defers folders' status).
    static const DirectorySource& system();
};

}  // namespace dravik
