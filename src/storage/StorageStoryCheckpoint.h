#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/ScanCategory.h"
#include "core/ScanSnapshot.h"
#include "core/json/JsonFwd.h"
#include "diskmap/StorageDomain.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "storage/CapacitySample.h"
#include "storage/StorageAreaContext.h"
#include "storage/StorageFolderSize.h"
#include "storage/StorageStorySource.h"

namespace dravik {

struct DiskMapInventorySnapshot;

// The fields a checkpoint is made from, named so that a caller sets only
// the ones its source fills:
//   StorageStoryCheckpoint({.id = …, .capturedAt = …, .volumeID = …,
//                           .source = StorageStorySource::diskMap, …});
// Absent optionals and empty collections are what a source leaves out.
struct StorageStoryCheckpointFields {
    std::string id{};  // its form tells the source: see the id builders below
    Date capturedAt{};
    std::string volumeID{};  // the StorageVolume's id
    StorageStorySource source = StorageStorySource::capacityReading;
    StorageSnapshot storage{};
    std::optional<ScanStatus> scanStatus{};           // scans only
    std::set<ScanCategory> includedCategories{};      // scans only; in category order
    std::optional<std::int64_t> reviewableBytes{};    // scans only
    std::optional<std::int64_t> safeBytes{};          // scans only
    std::optional<DiskMapAccessLevel> accessLevel{};  // maps only
    std::optional<std::int64_t> scannerRevision{};    // maps only
    std::optional<std::int64_t> mappedBytes{};        // maps only; at most the used bytes
    std::vector<StorageDomainTotal> domains{};        // maps only
    // Bytes per Overview storage area, keyed by the area's raw value; maps
    // with area totals only.
    std::optional<std::map<std::string, std::int64_t>> overviewKinds{};
    // The map's folder tree while the record holds it; the Story store moves
    // it into its archive and sets foldersSaved instead.
    std::optional<StorageFolderSize> folders{};

    bool operator==(const StorageStoryCheckpointFields&) const = default;
};

// What one volume's storage looked like at one moment, seen by a finished
// cleanup scan, a finished storage map or a capacity reading. A plain value,
// identified by `id`; equal when all sixteen fields are equal.
struct StorageStoryCheckpoint : StorageStoryCheckpointFields {
    using Fields = StorageStoryCheckpointFields;

    // True once the Story store moved the folder tree into its archive.
    std::optional<bool> foldersSaved;

    StorageStoryCheckpoint() = default;
    // Keeps the fields and sorts `domains` stably by the domain's raw value
    // in byte order ("applicationData" before "applications"), so the same
    // totals always make the same record. Decoding keeps the stored order.
    explicit StorageStoryCheckpoint(Fields fields);

    // The checkpoint of a capacity reading: its moment, volume and bytes,
    // with the reading id and nothing else.
    static StorageStoryCheckpoint capacityReading(const CapacitySample& sample);

    // The checkpoint of a finished storage map, with the volume's storage at
    // that moment; nothing for an unfinished or live partial map, or for
    // unusable storage. A cached preview without totals gets them summed from
    // its tree with `context`; other maps keep the totals they carry.
    static std::optional<StorageStoryCheckpoint> diskMap(
        const DiskMapInventorySnapshot& map, const StorageSnapshot& storage,
        const StorageAreaContext& context = StorageAreaContext::current());
    // The checkpoint of a ready or partial category scan of `volumeID`;
    // nothing for another status or unusable storage.
    static std::optional<StorageStoryCheckpoint> cleanupScan(const ScanSnapshot& scan, const std::string& volumeID);

    // Ids are built from the observation, so the same observation always
    // yields the same id (the Story store drops an id it already holds).
    // "scan:" + the scan's UUID in upper case.
    static std::string scanID(const Uuid& scanID);
    // "map:<volumeID>:<eventID>:<revision>:<access>:<milliseconds since 1970>".
    static std::string mapID(const std::string& volumeID, std::uint64_t validatedEventID,
                             std::int64_t scannerRevision, DiskMapAccessLevel accessLevel, Date capturedAt);
    // "reading:<volumeID>:<seconds since 1970>".
    static std::string readingID(const std::string& volumeID, Date capturedAt);

    // total minus available, saturating.
    std::int64_t usedBytes() const;

    bool operator==(const StorageStoryCheckpoint&) const = default;
};

// The one coding of a checkpoint, shared by the Story store and the agent
// server. Keys are the field names; "id", "capturedAt", "volumeID",
// "source", "storage" ({"total", "available"}), "includedCategories" and
// "domains" are required, the others are left out when absent. An unknown
// raw value of any enumeration fails the record. Dates follow the coder's
// strategy (ISO-8601 in the Story's file).
void to_json(Json& j, const StorageStoryCheckpoint& checkpoint);
void from_json(const Json& j, StorageStoryCheckpoint& checkpoint);
// Keys "bytes" and "domain", both required.
void to_json(Json& j, const StorageDomainTotal& total);
void from_json(const Json& j, StorageDomainTotal& total);

}  // namespace dravik
