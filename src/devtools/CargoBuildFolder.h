#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/CargoBuildFolderAnalysis.h"
#include "core/CargoTargetFolder.h"

namespace dravik {

// A Cargo build ("target") folder and its old build copies. Stateless
// operations that run on the caller's thread; every stat is taken without
// following links, and the walks stay on one device. A folder that cannot
// be read reads as empty and a name that cannot be examined is skipped:
// nothing here reports an error for a single entry.
struct CargoBuildFolder {
    using Analysis = CargoBuildFolderAnalysis;

    static constexpr std::string_view markerFile = kCargoMarkerFile;
    static constexpr std::string_view fingerprintFolder = ".fingerprint";
    static constexpr std::string_view incrementalFolder = "incremental";
    static constexpr std::string_view incrementalCratePrefix = "incremental:";
    // How far behind the newest copy of its crate a copy may be and still stay.
    static constexpr double graceSeconds = 86'400;

    // True when `folder` holds a regular file ".rustc_info.json" (read with
    // lstat), or else when its CACHEDIR.TAG names "cargo" in any letter case.
    static bool isTargetFolder(const std::string& folder);

    // The profiles of a target folder, sorted: "debug", "release", or a
    // target triple and a profile joined with "/". Carriers are left out.
    static std::vector<std::string> profiles(const std::string& target);

    // Entry names in directory order, without "." and ".."; empty when the
    // folder cannot be opened or listed.
    static std::vector<std::string> names(const std::string& folder);

    // The old copies of every profile. With `measuring` off, folder entries
    // carry 0 bytes and 0 files. Throws CancellationError when `stop` is
    // requested (also when it was requested during the last walk, so a
    // cancelled analysis never passes for a complete one).
    static Analysis analyze(const std::string& target, bool measuring, std::stop_token stop = {});

    // "1,204 old copies of 37 crates" in the locale's grouping.
    static std::string summary(const std::vector<BuildCopy>& copies);
};

}  // namespace dravik
