#include "platform/DirectorySource.h"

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
    return entry.mountID != 0 && folder->mountID != 0 && entry.mountID != folder->mountID;
}

std::unique_ptr<DirectorySource::Directory> DirectorySource::openBeneath(const Directory&, std::string_view,
                                                                        const std::string& fullPath, int* error) const {
    return open(fullPath, error);
}

std::optional<FileStatus> DirectorySource::statPath(const std::string& path, int* error) const {
    return statNoFollow(path, error);
}

}  // namespace dravik
