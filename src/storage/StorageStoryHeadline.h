#pragma once

#include <optional>
#include <string>

#include "platform/Date.h"
#include "storage/StorageStoryAnalysis.h"

namespace dravik {

// One line for other screens on how used space moved between the two
// newest comparable free-space points of the Story, while the newer point
// is less than two days old: "Storage use steady since 3:07 PM",
// "<bytes> more in use since yesterday", "<bytes> less in use since Mar 4,
// 2026". Changes within the Story's tolerance count as steady.
std::optional<std::string> storageStoryHeadline(const StorageStoryAnalysis& analysis, Date now);

}  // namespace dravik
