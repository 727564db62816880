#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/OverviewStorageInventory.h"
#include "storage/StorageAreaContext.h"
#include "storage/StorageStoryComparison.h"

namespace dravik {

// How the Overview's storage inventory is built from a storage map: the walk
// that books every byte of the map once into an area, an owner and a
// location, then the ordering and trimming of areas, owners and locations.
// Pure functions of their arguments; any thread may call them. Sums
// saturate.

using OverviewKindTotals = std::map<OverviewStorageKind, std::int64_t>;
// Area → owner name → bytes.
using OverviewOwnerTotals = std::map<OverviewStorageKind, std::unordered_map<std::string, std::int64_t>>;
// Area → owner name → location root → bytes.
using OverviewLocationTotals =
    std::map<OverviewStorageKind, std::unordered_map<std::string, std::unordered_map<std::string, std::int64_t>>>;

// The inventory of the map under `root` (none: nine empty areas), with the
// changes of `comparison` applied.
OverviewStorageInventory makeInventory(const DiskMapNode* root, const StorageSnapshot& storage,
                                       const std::optional<StorageStoryComparison>& comparison,
                                       const StorageAreaContext& context);

// The same inventory with every area's change taken from `comparison`.
OverviewStorageInventory applying(OverviewStorageInventory inventory,
                                  const std::optional<StorageStoryComparison>& comparison);

// Books the leaves and the unexplained rest of the folders under `node`
// (not the rest of "/"), skipping the free-space node and sizes below 1.
// Walks an explicit stack, so any depth of map is fine; checks `stop` before
// every node and, once it is requested, leaves what was booked so far.
void accumulate(const DiskMapNode& node, OverviewKindTotals& totals, OverviewOwnerTotals& owners,
                OverviewLocationTotals& locations, const StorageAreaContext& context, std::stop_token stop = {});

// Books `amount` found at `path` into its area and owner, and into its
// location root when `hasLocation` and the path has one.
void add(std::int64_t amount, std::string_view path, OverviewKindTotals& totals, OverviewOwnerTotals& owners,
         OverviewLocationTotals& locations, bool hasLocation, const StorageAreaContext& context);

// The per-area totals of a whole map, as a finished scan carries them.
OverviewKindTotals overviewKindTotals(const DiskMapNode& root, const StorageAreaContext& context,
                                      std::stop_token stop = {});

// Newer minus older area totals of a comparable comparison whose two
// checkpoints both carry area totals, for every area; empty otherwise.
std::map<OverviewStorageKind, std::int64_t> categoryDeltas(const std::optional<StorageStoryComparison>& comparison);

// The locations worth listing (at most `limit` significant ones, in order)
// and "Everything else" for a rest of at least 1 % of the owner.
std::vector<OverviewStorageOwnerDetail> listedDetails(const std::vector<OverviewStorageOwnerDetail>& details,
                                                      std::int64_t ownerBytes, std::size_t limit);

// The owners worth listing (at most `limit` significant ones, in order), and
// the others as one remainder owner, or as themselves when only one
// significant owner is left over.
std::vector<OverviewStorageOwner> ranked(const std::vector<OverviewStorageOwner>& owners, std::size_t limit);

}  // namespace dravik
