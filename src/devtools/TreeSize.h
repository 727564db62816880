#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/FileInspection.h"
#include "core/FileSystemIdentity.h"
#include "core/LinkedFile.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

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

    // How these walks count a file with several names: at the first name
    // met. A name adds the file's bytes when the file has one name, or when
    // `seen` did not hold the file yet (it does now), so a file counts once
    // however many of its names the walks sharing `seen` meet. Every size of
    // what a tree takes on disk uses this rule; what removing an item frees
    // counts a file only once all its names were met (FileSizeTally).
    static bool countsAtFirstName(IdentitySet& seen, const FileSystemIdentity& identity, std::uint64_t linkCount) {
        return linkCount < 2 || seen.insert(identity).second;
    }
    static bool countsAtFirstName(IdentitySet& seen, const FileStatus& status) {
        return countsAtFirstName(seen, FileInspection::identity(status), status.linkCount);
    }

    // Folders add their blocks; every other entry counts one file and adds
    // its blocks when it counts at its first name met (with `seen`). A stop
    // request ends the walk with what was counted so far.
    static Measured measure(const std::string& path, IdentitySet& seen, std::stop_token stop = {});
    static Measured measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                            std::stop_token stop = {});

    // Counts each entry against two sets at once and enters hard-linked
    // files into `linked`. Bounded by `deadline` instead of cancellation:
    // the clock is read at every 4,096th entry, and once it is past the
    // deadline the walk ends with what it has counted.
    static MeasuredBoth measureBoth(const std::string& path, IdentitySet& own, IdentitySet& all, LinkedFiles& linked,
                                    Date deadline, const Clock& clock = Clock::system());

    static constexpr std::int64_t deadlineInterval = 4096;
};

}  // namespace dravik
