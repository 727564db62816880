#pragma once

#include <optional>
#include <string>

namespace dravik {

// Where the executor's root is now and, for a record of another volume,
// where that volume was mounted when the record was made.
struct RecoveryVolumeContext {
    std::string currentRoot;                     // the executor's root, standardized
    std::optional<std::string> recordedRoot;     // another volume's recorded mount point, standardized
    std::optional<std::string> matchedVolumeID;  // the id found to match the connected volume

    bool operator==(const RecoveryVolumeContext&) const = default;
};

}  // namespace dravik
