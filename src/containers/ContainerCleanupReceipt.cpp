#include "containers/ContainerCleanupReceipt.h"

#include "core/json/JsonCoding.h"

namespace dravik {

ContainerCleanupReceipt ContainerCleanupReceipt::starting(const ContainerEngine& engine, Date date,
                                                          std::optional<std::int64_t> beforeAllocated) {
    ContainerCleanupReceipt receipt;
    receipt.id = Uuid::random();
    receipt.date = date;
    receipt.engine = engine;
    receipt.beforeAllocated = beforeAllocated;
    return receipt;
}

void to_json(Json& j, const ContainerCleanupReceipt& r) {
    json::ObjectWriter(j)
        .put("id", r.id)
        .put("date", r.date)
        .put("engine", r.engine)
        .put("removedRepositories", r.removedRepositories)
        .put("removedImageCount", r.removedImageCount)
        .put("deletedManifestCount", r.deletedManifestCount)
        .put("clearedBuildCache", r.clearedBuildCache)
        .put("removedVolumes", r.removedVolumes)
        .put("removedContainers", r.removedContainers)
        .put("returnedEmptySpace", r.returnedEmptySpace)
        .put("freedSpaceDirectly", r.freedSpaceDirectly)
        .put("beforeAllocated", r.beforeAllocated)
        .put("afterAllocated", r.afterAllocated)
        .put("issues", r.issues);
}

void from_json(const Json& j, ContainerCleanupReceipt& r) {
    json::ObjectReader reader(j);
    reader.required("id", r.id);
    reader.required("date", r.date);
    reader.required("engine", r.engine);
    reader.required("removedRepositories", r.removedRepositories);
    reader.required("removedImageCount", r.removedImageCount);
    reader.required("deletedManifestCount", r.deletedManifestCount);
    reader.optional("clearedBuildCache", r.clearedBuildCache);
    reader.optional("removedVolumes", r.removedVolumes);
    reader.optional("removedContainers", r.removedContainers);
    reader.optional("returnedEmptySpace", r.returnedEmptySpace);
    reader.optional("freedSpaceDirectly", r.freedSpaceDirectly);
    reader.optional("beforeAllocated", r.beforeAllocated);
    reader.optional("afterAllocated", r.afterAllocated);
    reader.required("issues", r.issues);
}

}  // namespace dravik
