/*
 * Supplies the defaults a folder source inherits, along with the type mapping and the
 * mount-boundary test. The default typed listing opens the folder through the source's own open,
 * then alternates between filling the caller's buffer and decoding its records in place. Each name
 * goes to the body until the folder ends, the body stops or an error cuts it short.
 */
#include "platform/DirectorySource.h"

#include <cerrno>

namespace dravik {

std::uint32_t DirectoryObjectType::from(FileType type) {
    switch (type) {
        case FileType::regular: return regular;
        case FileType::directory: return directory;
        case FileType::blockDevice: return blockDevice;
        case FileType::characterDevice: return characterDevice;
        case FileType::symbolicLink: return symbolicLink;
        case FileType::socket: return socket;
        case FileType::fifo: return fifo;
        case FileType::unknown: return none;
    }
    return none;
}

bool startsAnotherMount(const FileStatus& entry, const std::optional<FileStatus>& folder) {
    if (entry.isMountRoot) return true;
    if (!folder) return false;
    if (entry.device != folder->device) return true;
    // An id of 0 on either side decides nothing: on one device, 0 and 31 give false, 30 and 31
    // give true.
    return entry.mountID != 0 && folder->mountID != 0 && entry.mountID != folder->mountID;
}

std::unique_ptr<DirectorySource::Directory> DirectorySource::openBeneath(const Directory&, std::string_view,
                                                                        const std::string& fullPath, int* error) const {
    return open(fullPath, error);
}

std::optional<FileStatus> DirectorySource::statPath(const std::string& path, int* error) const {
    return statNoFollow(path, error);
}

int DirectorySource::listTypedNames(const std::string& path, std::vector<char>& buffer,
                                    const TypedNameBody& body) const {
    int error = 0;
    auto directory = open(path, &error);
    if (!directory) return error ? error : EIO;
    constexpr std::size_t kBuffer = 262144;
    // Only grows, so a larger buffer keeps its size between calls.
    if (buffer.size() < kBuffer) buffer.resize(kBuffer);
    for (;;) {
        const long filled = directory->readBatch(buffer.data(), buffer.size(), &error);
        if (filled < 0) return error ? error : EIO;
        if (filled == 0) return 0;
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(filled);) {
            DirectoryEntryRecord record;
            // A zero length would leave offset where it is and repeat the same record forever, so
            // it ends the listing like a malformed one.
            if (!directory->parseEntry(buffer.data(), static_cast<std::size_t>(filled), offset, record) ||
                record.length == 0)
                return EIO;
            offset += record.length;
            if (record.name == "." || record.name == "..") continue;
            // An entry whose attributes failed is still passed on by name, without a type. A stop
            // by the body counts as success.
            if (!body(record.name, record.error == 0 ? record.objectType : DirectoryObjectType::none)) return 0;
        }
    }
}

}  // namespace dravik
