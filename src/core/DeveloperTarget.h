#pragma once

#include <string>

#include "core/ScanCandidate.h"

namespace dravik {

// One folder or entry the developer job may offer, before it is measured.
struct DeveloperTarget {
    std::string url;
    std::string name;
    std::string tool;
    SafetyLevel safety = SafetyLevel::review;
    std::string reason;
    std::string impact;
};

}  // namespace dravik
