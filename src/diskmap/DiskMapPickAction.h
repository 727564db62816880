#pragma once

#include <functional>
#include <string>

#include "core/ScanCandidate.h"

namespace dravik {

// The pick and uninstall operations the map's browser offers for an item,
// carried to it without the model.
struct DiskMapPickAction {
    std::function<bool(const std::string& path)> canPick;
    std::function<void(const std::string& path)> pick;
    std::function<bool(const std::string& path)> canUninstall;
    std::function<void(const std::string& path)> uninstall;
    std::function<bool(const ScanCandidate& candidate)> isMeasuring;
};

}  // namespace dravik
