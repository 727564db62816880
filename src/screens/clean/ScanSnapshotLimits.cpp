/*
 * Derives from a finished snapshot which locations could not be read, how to word their number,
 * and which categories ran. The list and the title share one predicate, so they agree on what
 * counts.
 */
#include "screens/clean/ScanSnapshotLimits.h"

#include <algorithm>

namespace dravik {

namespace {
// Unavailable and cancelled locations are not read limits.
bool isReadLimit(const ScanIssue& issue) {
    return issue.kind == ScanIssue::Kind::permissionDenied || issue.kind == ScanIssue::Kind::unreadable;
}
}  // namespace

std::vector<const ScanIssue*> readLimitIssues(const ScanSnapshot& snapshot) {
    std::vector<const ScanIssue*> issues;
    // Iterates by reference because the addresses are kept. They stay valid only while the
    // snapshot lives and its issues are not changed.
    for (const ScanIssue& issue : snapshot.issues)
        if (isReadLimit(issue)) issues.push_back(&issue);
    return issues;
}

std::string unscannedLocationsTitle(const ScanSnapshot& snapshot) {
    const auto count = std::count_if(snapshot.issues.begin(), snapshot.issues.end(), isReadLimit);
    if (count == 1) return "1 location wasn’t scanned";
    return std::to_string(count) + " locations weren’t scanned";
}

std::vector<ScanCategory> enabledScanCategories(const ScanSnapshot& snapshot) {
    std::vector<ScanCategory> enabled;
    const auto& skipped = snapshot.skippedCategories;
    for (ScanCategory c : kAllScanCategories)
        if (std::find(skipped.begin(), skipped.end(), c) == skipped.end()) enabled.push_back(c);
    return enabled;
}

}  // namespace dravik
