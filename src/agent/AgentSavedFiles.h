#pragma once

// What the agent queries read of the application's saved files, and the
// small text rules their replies share. Every function reads afresh and
// changes nothing; a file that is missing or does not decode reads as empty.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"
#include "storage/CapacitySample.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik::AgentSavedFiles {

std::vector<StorageStoryCheckpoint> storyCheckpoints(const std::string& baseURL);
std::optional<ScanSnapshot> savedScan(const std::string& baseURL, const std::string& volumeID);

// The samples of one volume: its capacity readings in file order, then one
// reading per Story checkpoint of the volume in file order.
std::vector<CapacitySample> volumeSeries(const std::string& volumeID, const std::vector<CapacitySample>& samples,
                                         const std::vector<StorageStoryCheckpoint>& checkpoints);

// A path as the agent tools take it: a leading tilde expanded, a relative
// path taken against the working folder, then standardised (links are not
// resolved).
std::string normalisedPath(std::string_view path);

// "safe", "review" or "protected".
std::string_view safetyName(SafetyLevel safety);

// "2026-11-01T09:30:00Z" and the local "2026-11-01".
std::string dateTime(Date date);
std::string fullDate(Date date);

}  // namespace dravik::AgentSavedFiles
