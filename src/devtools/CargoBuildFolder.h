#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/BuildCopy.h"

namespace dravik {

// A Cargo build ("target") folder and its old build copies. Stateless
// operations that run on the caller's thread; every stat is taken without
// following links, and the walks stay on one device. A folder that cannot
// be read reads as empty and a name that cannot be examined is skipped:
// nothing here reports an error for a single entry.
struct CargoBuildFolder {
    struct Analysis {
        std::vector<BuildCopy> copies;  // old copies, sorted by key; never a crate's newest build
        std::int64_t keptCrates = 0;    // crate groups met, incremental groups not counted
        std::int64_t keptBytes = 0;     // bytes of the copies that stay

        std::int64_t oldBytes() const;  // saturating sum over every entry of every copy
        std::int64_t oldFiles() const;
        std::int64_t oldCrates() const;  // distinct (profile, crate) pairs
    };

    static constexpr std::string_view markerFile = ".rustc_info.json";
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

    // True when `path`, read without following a final link, is a folder.
    static bool isDirectory(const std::string& path);

    // The old copies of every profile. With `measuring` off, folder entries
    // carry 0 bytes and 0 files. Throws CancellationError when `stop` is
    // requested (also when it was requested during the last walk, so a
    // cancelled analysis never passes for a complete one).
    static Analysis analyze(const std::string& target, bool measuring, std::stop_token stop = {});

    // "1,204 old copies of 37 crates" in the locale's grouping.
    static std::string summary(const std::vector<BuildCopy>& copies);
    // The number of distinct (profile, crate) pairs among `copies`.
    static std::int64_t distinctCrates(const std::vector<BuildCopy>& copies);
};

// The analysis behind an interface, so that plan listing can be given
// another analyser in tests.
class CargoBuildFolderAnalyzing {
public:
    virtual ~CargoBuildFolderAnalyzing() = default;
    // Throws CancellationError when `stop` is requested.
    virtual CargoBuildFolder::Analysis analyze(const std::string& folder, bool measuring,
                                               std::stop_token stop) const = 0;
};

}  // namespace dravik
