#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "diskmap/DiskMapFolderIdentity.h"

namespace dravik {

// What one scan call learns of each branch besides its bytes: folders that
// failed to read, branches holding shared files, and the identity of each
// branch root. Written by every worker and read by the progress report;
// each call takes the lock alone and briefly.
class DiskScanCoverage {
public:
    struct Snapshot {
        std::unordered_map<std::string, int> failures;
        std::unordered_map<std::string, int> vanished;  // of the failures, folders that were gone
        std::unordered_set<std::string> sharedBranches;
        std::unordered_map<std::string, DiskMapFolderIdentity> roots;
    };

    void noteReadFailure(const std::string& branchPath, bool vanished);
    void noteSharedFiles(const std::string& branchPath);
    void noteRoot(const std::string& branchPath, DiskMapFolderIdentity identity);

    // A copy of everything, taken under the lock.
    Snapshot snapshot() const;

private:
    mutable std::mutex m_lock;
    Snapshot m_state;  // guarded by m_lock
};

}  // namespace dravik
