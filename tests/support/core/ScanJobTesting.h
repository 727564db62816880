#pragma once

// Helpers for the tests of the category jobs and the scanner.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FixtureHome.h"
#include "core/ScanCategoryJob.h"
#include "platform/DirectoryListing.h"

namespace dravik::test {

inline ScanCategoryJob makeJob(FixtureHome& home, FileSystemScanProfile profile = FileSystemScanProfile::standard) {
    ScanCategoryJob job(SafePathPolicy(home.home(), FileSystemScanScope::home()), std::nullopt, home.services());
    job.context.profile = profile;
    job.context.includePersonalFolders = true;
    return job;
}

// One category of a fresh job, set up further by `setUp`.
inline std::vector<ScanCandidate> scanned(FixtureHome& home, ScanCategory category, FileSystemScanProfile profile,
                                          std::vector<ScanIssue>& issues,
                                          const std::function<void(ScanCategoryJob&)>& setUp = {}) {
    auto job = makeJob(home, profile);
    if (setUp) setUp(job);
    return job.scan(category, issues);
}

inline std::vector<std::string> names(const std::vector<ScanCandidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.displayName);
    return out;
}

inline const ScanCandidate* named(const std::vector<ScanCandidate>& candidates, std::string_view name) {
    auto it = std::find_if(candidates.begin(), candidates.end(), [&](const ScanCandidate& c) { return c.displayName == name; });
    return it == candidates.end() ? nullptr : &*it;
}

// The value of the evidence row `label`, or "<none>".
inline std::string evidence(const ScanCandidate& c, std::string_view label) {
    for (const auto& row : c.evidence)
        if (row.label == label) return row.value;
    return "<none>";
}

inline std::vector<std::string> labels(const ScanCandidate& c) {
    std::vector<std::string> out;
    for (const auto& row : c.evidence) out.push_back(row.label);
    return out;
}

// Entry names of a folder in the order a listing gives them.
inline std::vector<std::string> listingOrder(const std::string& folder) {
    std::vector<std::string> out;
    if (auto listed = listDirectoryContents(folder))
        for (const auto& e : *listed) out.push_back(e.name);
    return out;
}

// What the job tests share: `using namespace test::scanning;`.
namespace scanning {
using test::FixtureHome;
using test::scanned;
inline constexpr std::int64_t MiB = FixtureHome::kMiB;
inline constexpr auto standard = FileSystemScanProfile::standard;
inline constexpr auto aggressive = FileSystemScanProfile::makeRoomAggressive;
}  // namespace scanning

}  // namespace dravik::test
