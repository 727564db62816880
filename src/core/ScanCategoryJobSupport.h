#pragma once

// Pieces the category jobs share among themselves; not for use elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileMetrics.h"
#include "core/ScanCandidate.h"
#include "core/ScanJobContext.h"
#include "core/ScanJobMeasurements.h"
#include "platform/DirectoryListing.h"

namespace dravik::scanjob {

inline constexpr std::string_view kRecoveryLabel = "Recovery";
inline constexpr std::string_view kSizeLabel = "Size";

// Size largest first; equal sizes keep their order.
void sortBySize(std::vector<ScanCandidate>& candidates);
void keepFirst(std::vector<ScanCandidate>& candidates, std::size_t count);

// A real folder (not a link to one) at `path`. A missing folder, or one
// reached through a link, holds nothing for a scan and is no problem.
bool isFolder(const std::string& path);

// The folder's direct entries, hidden ones left out, in directory order;
// an unlistable folder gives one issue and no entries.
std::vector<ListedEntry> visibleEntries(const ScanJobContext& context, const std::string& folder,
                                        std::vector<ScanIssue>& issues);

// Measures one item through the job's cache; a failure other than
// cancellation becomes an issue and gives nothing.
std::optional<FileMetrics> measured(const ScanJobContext& context, ScanJobMeasurements& measurements,
                                    const std::string& path, std::vector<ScanIssue>& issues);

// The evidence rows every removable candidate ends with, and the byte text.
std::string sizeText(std::int64_t bytes);
CandidateEvidence sizeEvidence(std::int64_t bytes);
CandidateEvidence recoveryEvidence(RecoveryMethod recovery);

// A candidate for a measured item: a new id, the item's name, redacted and
// standardized path, measured size, count (at least 1), date and identity,
// state available, no selection.
ScanCandidate measuredCandidate(const ScanJobContext& context, const std::string& path, ScanCategory category,
                                const FileMetrics& metrics, SafetyLevel safety, RecoveryMethod recovery,
                                std::string reason, std::string impact, std::vector<CandidateEvidence> evidence);

}  // namespace dravik::scanjob
