/*
 * Points three hooks of a session's dependencies at the storage rules; each lambda captures its
 * own copy of the context, because the hooks can run long after the reference passed in here is
 * gone.
 */
#include "storage/StorageRulesInstallation.h"

#include "storage/OverviewStorageInventoryRules.h"
#include "storage/StorageStoryDomainSummarizer.h"

namespace dravik {

void installStorageRules(DiskMapSession::Dependencies& dependencies, const StorageAreaContext& context) {
    // A reference, so the assignments below reach the caller's dependencies.
    DiskMapScanEnvironment& environment = dependencies.scanEnvironment;
    environment.domainTotals = [context](const std::vector<DiskMapNode>& nodes) {
        return StorageStoryDomainSummarizer::totals(nodes, context);
    };
    environment.overviewKindTotals = [context](const DiskMapNode& root) { return overviewKindTotals(root, context); };
    dependencies.workerServices.overviewInventory = [context](const DiskMapNode& root, const StorageSnapshot& storage) {
        return makeInventory(&root, storage, std::nullopt, context);
    };
}

}  // namespace dravik
