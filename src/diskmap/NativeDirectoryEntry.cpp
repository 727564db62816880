/*
 * Splits an entry's allocated bytes among the hard links and clones that share them, so that all
 * its paths together are charged about once.
 */
#include "diskmap/NativeDirectoryEntry.h"

#include "core/Saturating.h"

namespace dravik {

std::int64_t NativeDirectoryEntry::sharingFactor() const {
    const std::int64_t links = (linkCount > 1 && fileID != 0) ? linkCount : 1;
    const std::int64_t clones = (cloneReferenceCount > 1 && cloneID != 0) ? cloneReferenceCount : 1;
    return saturatingMultiply(links, clones);
}

std::int64_t NativeDirectoryEntry::attributedSize() const {
    const std::int64_t bytes = allocatedSize > 0 ? allocatedSize : 0;
    // 8192 bytes with 2 links and 2 clones give 2048; the factor is at least 1.
    return bytes / sharingFactor();
}

}  // namespace dravik
