#pragma once

#include <array>
#include <string_view>

#include "core/ScanCandidate.h"

namespace dravik {

// A developer tool's folder below the home folder, with what a scan says of it.
struct DeveloperToolLocation {
    std::string_view relativePath;  // "/"-separated, no leading slash
    std::string_view name;
    std::string_view tool;
    bool itemsInside;  // each entry inside is offered on its own
    SafetyLevel safety;
    std::string_view reason;
    std::string_view impact;

    // The 16 locations, in the order targets are gathered.
    static const std::array<DeveloperToolLocation, 16>& all();
    // Folders no longer offered whole whose recovered copies are still accepted.
    static const std::array<std::string_view, 1>& retiredWholeFolderPaths();
};

}  // namespace dravik
