#pragma once

#include <string>

namespace dravik {

// An item the container and virtual-machine features moved to the Trash,
// handed to the application model to record as a move. Not stored.
struct TrashedItem {
    std::string name;  // as shown
    std::string originalPath;
    std::string trashedPath;  // where it lies in the Trash

    bool operator==(const TrashedItem&) const = default;
};

}  // namespace dravik
