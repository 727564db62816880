#pragma once

#include <mutex>
#include <optional>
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
    // What was learnt of one branch.
    struct Branch {
        int failures = 0;
        int vanished = 0;
        bool sharedFiles = false;
        std::optional<DiskMapFolderIdentity> root;
    };

    void noteReadFailure(const std::string& branchPath, bool vanished);
    void noteSharedFiles(const std::string& branchPath);
    void noteRoot(const std::string& branchPath, DiskMapFolderIdentity identity);

    Branch of(const std::string& branchPath) const;

private:
    mutable std::mutex m_lock;
    // Guarded by m_lock.
    std::unordered_map<std::string, int> m_failures;
    std::unordered_map<std::string, int> m_vanished;  // of the failures, folders that were gone
    std::unordered_set<std::string> m_sharedBranches;
    std::unordered_map<std::string, DiskMapFolderIdentity> m_roots;
};

}  // namespace dravik
