#include "diskmap/ExploreStorageArea.h"

namespace dravik {

std::optional<ExploreStorageArea> noStorageAreaDescription(const std::string&) { return std::nullopt; }

}  // namespace dravik
