#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/DirectorySource.h"

namespace dravik {

// One folder entry as the bulk reader delivers it.
struct NativeDirectoryEntry {
    std::string name;     // valid UTF-8: invalid sequences replaced, for showing
    std::string rawName;  // the name's bytes on disk when they are not valid UTF-8; else empty
    std::uint32_t entryError = 0;
    std::uint32_t objectType = DirectoryObjectType::none;
    std::uint64_t deviceID = 0;  // the whole dev_t
    std::uint64_t fileID = 0;
    std::uint32_t flags = 0;
    std::uint32_t mountStatus = 0;  // nonzero: another file system starts here
    std::uint32_t linkCount = 0;
    std::int64_t allocatedSize = 0;
    bool hasAllocatedSize = false;
    std::uint64_t cloneID = 0;
    std::uint32_t cloneReferenceCount = 0;
    std::optional<std::uint32_t> entryCount;
    // A folder by the listing's type whose status was not read: see
    // NativeBulkDirectoryReader::deferFolderStatus.
    bool statusDeferred = false;

    bool operator==(const NativeDirectoryEntry&) const = default;

    // The bytes that name the entry on disk: what paths are built from and
    // files are opened by.
    const std::string& fileName() const { return rawName.empty() ? name : rawName; }

    // How many entries share the file's bytes: its hard links (when it has
    // a file id) times its clones (when it has a clone id), at least 1.
    std::int64_t sharingFactor() const;
    // The share of the allocated bytes one path is charged with: divided
    // among the entry's hard links and clones.
    std::int64_t attributedSize() const;
};

}  // namespace dravik
