#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ToolVersionOffer.h"

namespace dravik {

// Which downloaded tool versions (rustup toolchains, Gradle caches and
// wrapper downloads) the scan may offer for cleanup. Pure functions over
// folder names and file texts; safe from any thread.
struct ToolVersionRules {
    using Offer = ToolVersionOffer;

    struct RustupSettings {
        std::optional<std::string> defaultToolchain;
        std::set<std::string> overrides;  // toolchains named in [overrides]
        bool operator==(const RustupSettings&) const = default;
    };

    static RustupSettings rustupSettings(const std::optional<std::string>& text);
    // "nightly-2024-01-15-aarch64-apple-darwin" → "nightly-2024-01-15";
    // "stable-x86_64-…" → "stable"; "1.75.0-…" → "1.75.0"; else nothing.
    static std::optional<std::string> rustChannel(std::string_view toolchainFolder);
    // Numeric parts before the first "-", missing parts as 0; on a tie a
    // pre-release ("8.6-rc-1") sorts before the release ("8.6").
    static bool versionLess(std::string_view a, std::string_view b);
    // Offers in ascending order of folder name.
    static std::vector<Offer> rustToolchains(const std::vector<std::string>& installed,
                                             const std::optional<std::string>& settings,
                                             const std::set<std::string>& pinned);
    // Two or three dot-separated whole numbers before the first "-".
    static bool isGradleVersion(std::string_view text);
    // The cache offers, then the wrapper offers, each in the order given.
    static std::vector<Offer> gradleVersions(const std::vector<std::string>& cacheFolders,
                                             const std::vector<std::string>& wrapperFolders,
                                             const std::set<std::string>& pinned);
};

}  // namespace dravik
