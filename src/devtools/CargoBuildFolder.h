#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "devtools/BuildCopy.h"

namespace dravik {

// A Cargo build ("target") folder and its old build copies.
struct CargoBuildFolder {
    struct Analysis {
        std::vector<BuildCopy> copies;  // old copies, keys unique; never a crate's newest build
        std::int64_t keptCrates = 0;    // crates whose newest build stays
        std::int64_t keptBytes = 0;     // bytes of the builds that stay

        std::int64_t oldBytes() const;  // saturating sum over every entry of every copy
        std::int64_t oldFiles() const;
        std::int64_t oldCrates() const;  // distinct (profile, crate) pairs
    };

    // A Cargo target folder holds a regular file ".rustc_info.json" (read
    // without following a link), or a cache tag that names Cargo in any
    // letter case. Never fails: unreadable means no.
    static bool isTargetFolder(const std::string& folder);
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
