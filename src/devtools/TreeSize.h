#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/FileSystemIdentity.h"
#include "core/LinkedFile.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DirectoryHandle.h"

namespace dravik {

// Allocated-size walks of one tree: physical (links are counted, never
// followed), on one device, folders that cannot be read counting nothing.
// The sets and the table belong to the caller for the call; nothing is shared.
struct TreeSize {
    using IdentitySet = std::unordered_set<FileSystemIdentity>;

    struct Measured {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
        bool operator==(const Measured&) const = default;
    };

    struct MeasuredBoth {
        std::int64_t ownBytes = 0;  // bytes of entries new to `own`
        std::int64_t newBytes = 0;  // bytes of entries new to `all`
        std::int64_t files = 0;     // non-folders new to `own`
        std::int64_t newFiles = 0;  // non-folders new to `all`
        bool operator==(const MeasuredBoth&) const = default;
    };

    // Folders add their blocks; every other entry counts one file and adds
    // its blocks unless it has more than one link and `seen` already held
    // it. A stop request ends the walk with what was counted so far.
    static Measured measure(const std::string& path, IdentitySet& seen, std::stop_token stop = {});
    static Measured measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                            std::stop_token stop = {});

    // Counts each entry against two sets at once and enters hard-linked
    // files into `linked`. Bounded by `deadline` instead of cancellation:
    // the clock is read at every 4,096th entry, and once it is past the
    // deadline the walk ends with what it has counted.
    static MeasuredBoth measureBoth(const std::string& path, IdentitySet& own, IdentitySet& all,
                                    std::unordered_map<FileSystemIdentity, LinkedFile>& linked, Date deadline,
                                    const Clock& clock = Clock::system());

    static constexpr std::int64_t deadlineInterval = 4096;
};

}  // namespace dravik
