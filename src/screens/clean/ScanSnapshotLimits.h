#pragma once

#include <string>
#include <vector>

#include "core/ScanCategory.h"
#include "core/ScanSnapshot.h"

namespace dravik {

// What a scan result leaves out, as the Clean screen tells it.

// The issues of locations the scan could not read (permission denied or
// unreadable), in stored order; pointers into `snapshot`.
std::vector<const ScanIssue*> readLimitIssues(const ScanSnapshot& snapshot);
// "1 location wasn’t scanned", else "<n> locations weren’t scanned" (0 too).
std::string unscannedLocationsTitle(const ScanSnapshot& snapshot);
// Every category in declaration order but those the scan skipped.
std::vector<ScanCategory> enabledScanCategories(const ScanSnapshot& snapshot);

}  // namespace dravik
