#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diskmap/DiskMapNode.h"
#include "diskmap/OverviewStorageKind.h"
#include "diskmap/StorageDomain.h"
#include "storage/StorageAreaContext.h"

namespace dravik {

// Sums a storage map into the Story's storage domains and fits per-domain
// and per-area totals to a volume's used space. Pure functions; any thread
// may call them. Sums saturate.
struct StorageStoryDomainSummarizer {
    // The domain of the node's own bytes, from its id and path.
    static StorageDomain domain(const DiskMapNode& node, const StorageAreaContext& context);
    // Bytes per domain of the nodes' subtrees (nodes of size 0 or less are
    // ignored): each byte lands in the domain of the deepest node that holds
    // it. Only domains with bytes, in declaration order.
    static std::vector<StorageDomainTotal> totals(const std::vector<DiskMapNode>& nodes,
                                                  const StorageAreaContext& context);
    // The totals scaled down to fit `usedBytes` when they exceed it, the rest
    // of the used space as `unmapped`; empty when nothing is used.
    static std::vector<StorageDomainTotal> reconciledTotals(const std::vector<StorageDomainTotal>& totals,
                                                            std::int64_t usedBytes);
    // The same for per-area totals, the rest going to `system`, keyed by the
    // areas' raw values.
    static std::map<std::string, std::int64_t> reconciledKindTotals(
        const std::map<OverviewStorageKind, std::int64_t>& totals, std::int64_t usedBytes);
};

}  // namespace dravik
