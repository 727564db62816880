#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/BuildCopy.h"

namespace dravik {

// What an analysis of a Cargo target folder found: its old build copies.
// A record that scan candidates, measurement caches and plans carry; the
// developer tools fill it.
struct CargoBuildFolderAnalysis {
    std::vector<BuildCopy> copies;  // old copies, sorted by key; never a crate's newest build
    std::int64_t keptCrates = 0;    // crate groups met, incremental groups not counted
    std::int64_t keptBytes = 0;     // bytes of the copies that stay

    std::int64_t oldBytes() const;  // saturating sum over every entry of every copy
    std::int64_t oldFiles() const;
    std::int64_t oldCrates() const;  // distinct (profile, crate) pairs
};

// The number of distinct (profile, crate) pairs among `copies`.
std::int64_t distinctCrates(const std::vector<BuildCopy>& copies);

// The analysis behind an interface, so that the scan and plan listing
// depend on no analyser and tests can give them another.
class CargoBuildFolderAnalyzing {
public:
    virtual ~CargoBuildFolderAnalyzing() = default;
    // Throws CancellationError when `stop` is requested.
    virtual CargoBuildFolderAnalysis analyze(const std::string& folder, bool measuring,
                                             std::stop_token stop) const = 0;
};

}  // namespace dravik
