/*
 * Reads one folder's entries in batches and hands them to a callback, with a single stat where a
 * batch answer is doubtful. enumerateEntries drives it: readBatch fills the buffer, parseEntry
 * decodes a record into m_entry, trusted judges it and fallbackEntry replaces it if needed. When a
 * batch read fails part-way, the folder is listed by plain names instead, leaving out those
 * already handed over. These steps share m_buffer, m_delivered and m_entry, so a callback must not
 * start another enumeration on the same reader.
 */
#include "diskmap/NativeBulkDirectoryReader.h"

#include <cerrno>
#include <limits>

#include "core/TextRules.h"
#include "platform/CloneInfo.h"

namespace dravik {
namespace {

bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// Saturates instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give 0.
std::uint32_t clampedCount(std::uint64_t n) {
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(n);
}

}  // namespace

// Leaves one of two states: valid bytes in name with rawName empty, or repaired text in name and
// the disk bytes in rawName. fileName() relies on this, so rawName must be cleared when an entry
// is reused.
void assignEntryName(NativeDirectoryEntry& entry, std::string_view raw) {
    if (isValidUTF8(raw)) {
        entry.name.assign(raw);
        entry.rawName.clear();
    } else {
        entry.name = repairedUTF8(raw);
        entry.rawName.assign(raw);
    }
}

NativeBulkDirectoryReader::NativeBulkDirectoryReader(const DirectorySource& source)
    : m_source(source), m_buffer(new char[kBufferSize]) {}

bool NativeBulkDirectoryReader::enumerateEntries(const std::string& path, const Body& body) {
    return enumerateEntries(path, [&](int* error) { return m_source.open(path, error); }, body);
}

bool NativeBulkDirectoryReader::enumerateEntries(const std::string& path, const Opener& open, const Body& body) {
    int error = 0;
    auto directory = open(&error);
    if (!directory) return false;
    if (m_deferFolderStatus) directory->deferFolderStatus();
    // Names left from an earlier folder would make the fallback skip entries of this one.
    m_delivered.clear();
    for (;;) {
        const long filled = directory->readBatch(m_buffer.get(), kBufferSize, &error);
        if (filled == 0) return true;
        // The fallback opens the folder anew, so this handle is let go first. Entries already
        // handed over are excluded by name, not by position, as the plain listing may come in
        // another order.
        if (filled < 0) {
            directory.reset();
            return fallbackEnumerateEntries(path, open, deliveredNames(), body);
        }
        const auto filledBytes = static_cast<std::size_t>(filled);
        for (std::size_t offset = 0; offset < filledBytes;) {
            std::size_t length = 0;
            bool vanished = false;
            // A malformed record gives no length to step over, so the rest of the batch is out of
            // reach and the call fails.
            if (!parseEntry(*directory, filledBytes, offset, length, vanished)) return false;
            offset += length;
            // Gone between the listing and its status: skipped, not a failure.
            if (vanished || isDotOrDotDot(m_entry.fileName())) continue;
            if (!trusted(m_entry)) {
                int statError = 0;
                auto reread = fallbackEntry(*directory, m_entry.fileName(), &statError);
                if (!reread) {
                    if (statError == ENOENT) continue;
                    return false;
                }
                // The name passed to the reread is a view into m_entry, so m_entry may be replaced
                // only after the reread has returned.
                m_entry = std::move(*reread);
            }
            // The disk bytes are kept, not the repaired name, since two different names can repair
            // to the same text. A NUL cannot occur in a file name, so it parts them.
            m_delivered.append(m_entry.fileName());
            m_delivered.push_back('\0');
            if (!body(m_entry)) return true;
        }
    }
}

std::optional<std::vector<NativeDirectoryEntry>> NativeBulkDirectoryReader::readAllEntries(const std::string& path) {
    std::vector<NativeDirectoryEntry> entries;
    if (!enumerateEntries(path, [&](const NativeDirectoryEntry& entry) {
            entries.push_back(entry);
            return true;
        }))
        return std::nullopt;
    return entries;
}

bool NativeBulkDirectoryReader::parseEntry(DirectorySource::Directory& directory, std::size_t filledBytes,
                                           std::size_t offset, std::size_t& recordLength, bool& vanished) {
    DirectoryEntryRecord record;
    if (!directory.parseEntry(m_buffer.get(), filledBytes, offset, record)) return false;
    // A zero length would hold the offset in place forever, and one beyond the filled bytes would
    // step out of the batch. The subtraction cannot wrap, since the caller's loop keeps offset
    // below filledBytes.
    if (record.length == 0 || record.length > filledBytes - offset || record.name.empty()) return false;
    recordLength = record.length;
    vanished = record.error == ENOENT;

    NativeDirectoryEntry& e = m_entry;
    assignEntryName(e, record.name);
    e.entryError = static_cast<std::uint32_t>(record.error);
    // m_entry is reused, so its fields are reset here; otherwise the previous entry's ids and
    // sizes would show through.
    if (record.error != 0) {
        e.objectType = DirectoryObjectType::none;
        e.deviceID = e.fileID = 0;
        e.flags = e.mountStatus = e.linkCount = 0;
        e.allocatedSize = 0;
        e.hasAllocatedSize = false;
        e.cloneID = 0;
        e.cloneReferenceCount = 0;
        e.entryCount.reset();
        e.statusDeferred = false;
        return true;
    }
    e.objectType = record.objectType;
    e.deviceID = record.deviceID;
    e.fileID = record.fileID;
    e.flags = record.flags;
    e.mountStatus = record.mountStatus;
    e.linkCount = record.linkCount;
    e.allocatedSize = record.allocatedSize;
    e.hasAllocatedSize = record.hasAllocatedSize;
    e.cloneID = record.cloneID;
    e.cloneReferenceCount = record.cloneReferenceCount;
    e.entryCount = record.entryCount;
    e.statusDeferred = record.statusDeferred;
    return true;
}

// A bulk answer is used as it stands only when nothing in it is missing or
// doubtful; a regular file that reports no blocks is looked at again unless
// the source's answers already are full per-entry stats.
bool NativeBulkDirectoryReader::trusted(const NativeDirectoryEntry& entry) const {
    if (entry.entryError != 0 || entry.objectType == DirectoryObjectType::none || entry.deviceID == 0) return false;
    if (entry.objectType != DirectoryObjectType::regular) return true;
    return entry.hasAllocatedSize && (entry.allocatedSize > 0 || m_source.bulkSizesAreFinal());
}

std::optional<NativeDirectoryEntry> NativeBulkDirectoryReader::fallbackEntry(DirectorySource::Directory& directory,
                                                                             std::string_view rawName, int* error) {
    // The folder's status serves only the mount test below. Its failure does not stop the entry,
    // as just statError decides that.
    int folderError = 0;
    const auto folder = directory.status(&folderError);
    int statError = 0;
    const auto status = directory.statEntry(rawName, &statError);
    if (!status) {
        // A failure without a code becomes EIO, so that callers never see 0 for a missing status
        // nor take it for a vanished entry.
        if (error) *error = statError ? statError : EIO;
        return std::nullopt;
    }
    NativeDirectoryEntry entry;
    assignEntryName(entry, rawName);
    switch (status->type) {
        case FileType::directory: entry.objectType = DirectoryObjectType::directory; break;
        case FileType::regular: entry.objectType = DirectoryObjectType::regular; break;
        case FileType::symbolicLink: entry.objectType = DirectoryObjectType::symbolicLink; break;
        // Other kinds are still delivered, with type none: enumerateEntries does not put a reread
        // entry through trusted() again.
        default: entry.objectType = DirectoryObjectType::none; break;
    }
    entry.deviceID = status->device;
    entry.fileID = status->inode;
    entry.flags = status->flags;
    entry.mountStatus = startsAnotherMount(*status, folder) ? 1 : 0;
    entry.linkCount = clampedCount(status->linkCount);
    entry.allocatedSize = status->allocatedSize > 0 ? status->allocatedSize : 0;
    entry.hasAllocatedSize = true;
    const CloneInfo clone = CloneInfo::of(*status);
    entry.cloneID = clone.cloneID;
    entry.cloneReferenceCount = clone.referenceCount;
    return entry;
}

bool NativeBulkDirectoryReader::fallbackEnumerateEntries(const std::string& path,
                                                         const std::unordered_set<std::string_view>& excluding,
                                                         const Body& body) {
    return fallbackEnumerateEntries(path, [&](int* error) { return m_source.open(path, error); }, excluding, body);
}

bool NativeBulkDirectoryReader::fallbackEnumerateEntries(const std::string& path, const Opener& open,
                                                         const std::unordered_set<std::string_view>& excluding,
                                                         const Body& body) {
    int error = 0;
    auto names = m_source.listNames(path, &error);
    if (!names) return false;
    auto directory = open(&error);
    if (!directory) return false;
    for (const auto& name : *names) {
        if (isDotOrDotDot(name) || excluding.count(name)) continue;
        int statError = 0;
        auto entry = fallbackEntry(*directory, name, &statError);
        if (!entry) {
            // The entry went away after the names were listed. Any other error fails the whole
            // call, even though earlier entries were handed over.
            if (statError == ENOENT) continue;
            return false;
        }
        // A callback that stops early is a success, so this leaves the loop and returns true.
        if (!body(*entry)) break;
    }
    return true;
}

std::unordered_set<std::string_view> NativeBulkDirectoryReader::deliveredNames() const {
    std::unordered_set<std::string_view> names;
    std::string_view all(m_delivered);
    // For "a", NUL, "bc", NUL the views are "a" and "bc"; start then equals the size and the loop
    // ends. They point into m_delivered, so the set holds only while that string is unchanged.
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        names.insert(all.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace dravik
