/*
 * Answers two lookups on the Overview's storage records, each with a set result when nothing fits.
 */
#include "diskmap/OverviewStorageInventory.h"

namespace dravik {

std::optional<OverviewStorageOwnerDetail> OverviewStorageOwner::soleLocation() const {
    if (details.size() != 1 || details.front().isRemainder) return std::nullopt;
    // An owner of 1000 bytes needs a location of at least about 950.
    if (static_cast<double>(details.front().bytes) < 0.95 * static_cast<double>(bytes)) return std::nullopt;
    return details.front();
}

OverviewStorageItem OverviewStorageInventory::item(OverviewStorageKind kind) const {
    for (const OverviewStorageItem& candidate : items)
        if (candidate.kind == kind) return candidate;
    return OverviewStorageItem{kind, 0, std::nullopt};
}

}  // namespace dravik
