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
    increment(m_failures[branchPath]);
    if (vanished) increment(m_vanished[branchPath]);
}

void DiskScanCoverage::noteSharedFiles(const std::string& branchPath) {
    std::lock_guard guard(m_lock);
    m_sharedBranches.insert(branchPath);
}

void DiskScanCoverage::noteRoot(const std::string& branchPath, DiskMapFolderIdentity identity) {
    std::lock_guard guard(m_lock);
    m_roots[branchPath] = identity;
}

DiskScanCoverage::Branch DiskScanCoverage::of(const std::string& branchPath) const {
    std::lock_guard guard(m_lock);
    Branch out;
    if (auto it = m_failures.find(branchPath); it != m_failures.end()) out.failures = it->second;
    if (auto it = m_vanished.find(branchPath); it != m_vanished.end()) out.vanished = it->second;
    out.sharedFiles = m_sharedBranches.count(branchPath) > 0;
    if (auto it = m_roots.find(branchPath); it != m_roots.end()) out.root = it->second;
    return out;
}

}  // namespace dravik
