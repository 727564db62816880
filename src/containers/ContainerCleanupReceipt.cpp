/*
 * Starts the record of a container cleanup and carries it to and from JSON. A new receipt knows
 * its id, date, engine and perhaps the disk size before the work; everything else waits for the
 * cleanup's steps. One field table serves both writing and reading, so the two directions can't
 * drift apart.
 */
#include "containers/ContainerCleanupReceipt.h"

#include "core/json/FieldTable.h"

namespace dravik {

ContainerCleanupReceipt ContainerCleanupReceipt::starting(const ContainerEngine& engine, Date date,
                                                          std::optional<std::int64_t> beforeAllocated) {
    // The counts begin at 0 and the optionals absent, which keeps a step that never ran apart from
    // one that ran and removed nothing.
    ContainerCleanupReceipt receipt;
    receipt.id = Uuid::random();
    receipt.date = date;
    receipt.engine = engine;
    receipt.beforeAllocated = beforeAllocated;
    return receipt;
}

// The optionalKey entries are exactly the std::optional members. The strings are the stored names,
// so a renamed key no longer finds the value in receipts saved before.
constexpr auto kContainerCleanupReceiptFields = json::fields(
    json::key("id", &ContainerCleanupReceipt::id),
    json::key("date", &ContainerCleanupReceipt::date),
    json::key("engine", &ContainerCleanupReceipt::engine),
    json::key("removedRepositories", &ContainerCleanupReceipt::removedRepositories),
    json::key("removedImageCount", &ContainerCleanupReceipt::removedImageCount),
    json::key("deletedManifestCount", &ContainerCleanupReceipt::deletedManifestCount),
    json::optionalKey("clearedBuildCache", &ContainerCleanupReceipt::clearedBuildCache),
    json::optionalKey("removedVolumes", &ContainerCleanupReceipt::removedVolumes),
    json::optionalKey("removedContainers", &ContainerCleanupReceipt::removedContainers),
    json::optionalKey("returnedEmptySpace", &ContainerCleanupReceipt::returnedEmptySpace),
    json::optionalKey("freedSpaceDirectly", &ContainerCleanupReceipt::freedSpaceDirectly),
    json::optionalKey("beforeAllocated", &ContainerCleanupReceipt::beforeAllocated),
    json::optionalKey("afterAllocated", &ContainerCleanupReceipt::afterAllocated),
    json::key("issues", &ContainerCleanupReceipt::issues));

void to_json(Json& j, const ContainerCleanupReceipt& v) { kContainerCleanupReceiptFields.write(j, v); }
void from_json(const Json& j, ContainerCleanupReceipt& v) { kContainerCleanupReceiptFields.read(j, v); }

}  // namespace dravik
