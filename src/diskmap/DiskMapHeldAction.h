#pragma once

#include <functional>
#include <optional>
#include <string>

#include "devtools/HeldFile.h"
#include "devtools/HeldFileStatus.h"

namespace dravik {

// The files deleted but held open that the map shows, and quitting the
// apps that hold them, from the map's browser. Keyed by node id.
struct DiskMapHeldAction {
    std::function<std::optional<HeldFile>(const std::string& nodeID)> file;
    std::function<HeldFileStatus(const std::string& nodeID)> status;
    std::function<void(const std::string& nodeID, bool force)> quit;
};

}  // namespace dravik
