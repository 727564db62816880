#pragma once

#include <string>

namespace dravik {

// One downloaded tool version (a rustup toolchain, a Gradle cache or
// wrapper download) that the scan offers for cleanup.
struct ToolVersionOffer {
    std::string relativePath;  // below the home folder
    std::string name;
    std::string tool;  // "rustup" or "Gradle"
    std::string reason;
    std::string impact;

    bool operator==(const ToolVersionOffer&) const = default;
};

}  // namespace dravik
