#pragma once

// A volume's Story as the model hands it to the analysis, shared by the
// Story benchmarks: 10,000 checkpoints over 90 days.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Date.h"
#include "platform/Uuid.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik::bench::story {

using dravik::Date;
using dravik::StorageStoryCheckpoint;
using Source = dravik::StorageStorySource;

inline constexpr int kCheckpoints = 10'000;
inline constexpr std::int64_t kTotal = 1'000'000'000'000;
inline const std::string kVolume = "3F1C9A52-7E44-4D1B-9A0E-5B7C2D8E6F10";
inline const Date kStart = Date::since1970(1'800'000'000);

// The i-th checkpoint of 90 days of a volume's Story: scans, maps that keep
// their trees in the archive, and capacity readings, in turn.
inline StorageStoryCheckpoint checkpointAt(int i) {
    const Date at = kStart + i * (90 * 86'400.0 / kCheckpoints);
    const std::int64_t used = 400'000'000'000 + (static_cast<std::int64_t>(i) * 7'919'000'000) % 60'000'000'000;
    StorageStoryCheckpoint::Fields fields{.capturedAt = at, .volumeID = kVolume, .storage = {kTotal, kTotal - used}};
    switch (i % 4) {
        case 0:
            fields.id = StorageStoryCheckpoint::mapID(kVolume, 1'000'000 + i, 13, dravik::DiskMapAccessLevel::full, at);
            fields.source = Source::diskMap;
            fields.accessLevel = dravik::DiskMapAccessLevel::full;
            fields.scannerRevision = 13;
            fields.mappedBytes = used - used / 10;
            fields.domains = {{dravik::StorageDomain::documents, used / 2},
                              {dravik::StorageDomain::applications, used / 4},
                              {dravik::StorageDomain::unmapped, used / 4}};
            fields.overviewKinds =
                std::map<std::string, std::int64_t>{{"personalFiles", used / 2}, {"system", used / 2}};
            break;
        case 1:
            fields.id = StorageStoryCheckpoint::scanID(dravik::Uuid::random());
            fields.source = Source::cleanupScan;
            fields.scanStatus = dravik::ScanStatus::ready;
            fields.includedCategories = {dravik::kAllScanCategories.begin(), dravik::kAllScanCategories.end()};
            fields.reviewableBytes = 3'000'000'000;
            fields.safeBytes = 1'000'000'000;
            break;
        default:
            fields.id = StorageStoryCheckpoint::readingID(kVolume, at);
            fields.source = Source::capacityReading;
    }
    StorageStoryCheckpoint checkpoint(std::move(fields));
    if (checkpoint.source == Source::diskMap) checkpoint.foldersSaved = true;
    return checkpoint;
}

// The whole Story as the model hands it over, oldest first.
inline std::vector<StorageStoryCheckpoint> storyCheckpoints() {
    std::vector<StorageStoryCheckpoint> out;
    out.reserve(kCheckpoints);
    for (int i = 0; i < kCheckpoints; ++i) out.push_back(checkpointAt(i));
    return out;
}

}  // namespace dravik::bench::story
