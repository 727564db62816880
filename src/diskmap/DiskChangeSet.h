#pragma once

#include <set>
#include <string>
#include <vector>

namespace dravik {

// Folders that the change journal reports changed: those whose own entries
// changed, and those below which anything may have changed. Absolute paths
// without a trailing "/" ("/" itself excepted).
struct DiskChangeSet {
    std::set<std::string> folders;
    std::set<std::string> subtrees;

    bool operator==(const DiskChangeSet&) const = default;

    // Everything below each of `paths` may have changed.
    static DiskChangeSet subtreesOf(const std::vector<std::string>& paths) {
        DiskChangeSet set;
        set.subtrees.insert(paths.begin(), paths.end());
        return set;
    }
};

}  // namespace dravik
