#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerEngine.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// What one container cleanup did, filled in step by step while it runs.
struct ContainerCleanupReceipt {
    // User-defaults keys of the standard suite.
    static constexpr const char* kReceiptsKey = "containerCleanupReceipts";      // array, newest first
    static constexpr const char* kUnfinishedKey = "containerCleanupUnfinished";  // one receipt
    static constexpr std::size_t kMaximumKept = 30;

    Uuid id;
    Date date;  // when the cleanup began
    ContainerEngine engine;
    std::vector<std::string> removedRepositories;
    std::int64_t removedImageCount = 0;
    std::int64_t deletedManifestCount = 0;
    std::optional<bool> clearedBuildCache;
    std::optional<std::vector<std::string>> removedVolumes;     // present once the volume step began
    std::optional<std::vector<std::string>> removedContainers;  // likewise
    std::optional<bool> returnedEmptySpace;
    // True when the engine keeps its data on this computer's own file
    // system, so what the cleanup deleted was freed at once and nothing
    // needed returning; absent otherwise.
    std::optional<bool> freedSpaceDirectly;
    std::optional<std::int64_t> beforeAllocated;
    std::optional<std::int64_t> afterAllocated;
    std::vector<std::string> issues;  // in the order they happened

    // A new receipt: new id, `date`, the engine, nothing done yet.
    static ContainerCleanupReceipt starting(const ContainerEngine& engine, Date date,
                                            std::optional<std::int64_t> beforeAllocated);

    bool operator==(const ContainerCleanupReceipt&) const = default;
};

void to_json(Json& j, const ContainerCleanupReceipt& receipt);
void from_json(const Json& j, ContainerCleanupReceipt& receipt);

}  // namespace dravik
