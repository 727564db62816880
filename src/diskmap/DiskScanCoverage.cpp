#include "diskmap/DiskScanCoverage.h"

#include <limits>

namespace dravik {
namespace {

void increment(int& count) {
    if (count < std::numeric_limits<int>::max()) ++count;
}

}  // namespace

void DiskScanCoverage::noteReadFailure(const std::string& branchPath, bool vanished) {
    std::lock_guard guard(m_lock);
    increment(m_state.failures[branchPath]);
    if (vanished) increment(m_state.vanished[branchPath]);
}

void DiskScanCoverage::noteSharedFiles(const std::string& branchPath) {
    std::lock_guard guard(m_lock);
    m_state.sharedBranches.insert(branchPath);
}

void DiskScanCoverage::noteRoot(const std::string& branchPath, DiskMapFolderIdentity identity) {
    std::lock_guard guard(m_lock);
    m_state.roots[branchPath] = identity;
}

DiskScanCoverage::Snapshot DiskScanCoverage::snapshot() const {
    std::lock_guard guard(m_lock);
    return m_state;
}

}  // namespace dravik
