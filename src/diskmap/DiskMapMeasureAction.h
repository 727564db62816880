#pragma once

#include <functional>

#include "devtools/ProtectedSpaceStatus.h"

namespace dravik {

// Measuring the space the system protects, from the map's browser.
struct DiskMapMeasureAction {
    bool isAvailable = false;  // the map worker maps the startup volume
    ProtectedSpaceStatus status = ProtectedSpaceStatus::idle;
    std::function<void()> measure;
};

}  // namespace dravik
