/*
 * Builds the checkpoints, folder trees and expected changes the story tests share, and teaches
 * GoogleTest to print them. The builders derive ids, names and available bytes the same way
 * throughout, so a tree made with folder() lines up with results made with change() and
 * elsewhere().
 */
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Date.h"
#include "storage/StorageFolderChange.h"
#include "storage/StorageFolderSize.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryComparison.h"

namespace dravik::test {

// Decimal, as in the sizes shown to people; kMiB below is the binary unit.
inline constexpr std::int64_t kGB = 1'000'000'000;
inline constexpr std::int64_t kMiB = 1'048'576;
inline constexpr std::int64_t kStoryTotal = 1'000 * kGB;
inline constexpr double kHour = 3'600;
// 2027-01-15 08:00:00 UTC; the tests run in UTC unless they say otherwise.
inline const Date kStoryStart = Date::since1970(1'800'000'000);

// A checkpoint `seconds` after kStoryStart with `used` bytes in use.
inline StorageStoryCheckpoint point(std::string id, double seconds, std::int64_t used,
                                    StorageStorySource source = StorageStorySource::capacityReading,
                                    std::int64_t total = kStoryTotal, std::string volume = "vol-A") {
    // Only total and available are handed over, so used space is their difference. A `used` above
    // `total` makes available negative.
    return StorageStoryCheckpoint({
        .id = std::move(id),
        .capturedAt = kStoryStart + seconds,
        .volumeID = std::move(volume),
        .source = source,
        .storage = {total, total - used},
    });
}

// A disk map of volume "vol-A" that maps 90% of `used` by default, with
// one domain holding the mapped bytes.
struct MapSpec {
    double seconds = 0;
    std::int64_t used = 500 * kGB;
    // Not tied to `used`: changing `used` alone also changes the coverage, for example to 0.45 at
    // 1,000 GB.
    std::optional<std::int64_t> mappedBytes = 450 * kGB;
    std::optional<DiskMapAccessLevel> accessLevel = DiskMapAccessLevel::full;
    std::optional<std::int64_t> scannerRevision = 13;
    std::vector<StorageDomainTotal> domains = {{StorageDomain::documents, 450 * kGB}};
    // Only the flag; map() attaches no folder tree, so a test that needs one must set it.
    std::optional<bool> foldersSaved = true;
    std::int64_t total = kStoryTotal;
    std::string volume = "vol-A";
};

inline StorageStoryCheckpoint map(std::string id, const MapSpec& spec) {
    StorageStoryCheckpoint c({
        .id = std::move(id),
        .capturedAt = kStoryStart + spec.seconds,
        .volumeID = spec.volume,
        .source = StorageStorySource::diskMap,
        .storage = {spec.total, spec.total - spec.used},
        .accessLevel = spec.accessLevel,
        .scannerRevision = spec.scannerRevision,
        .mappedBytes = spec.mappedBytes,
        .domains = spec.domains,
    });
    // Copied as an optional, so a spec can also leave the flag unset.
    c.foldersSaved = spec.foldersSaved;
    return c;
}

inline StorageFolderSize folder(const std::string& path, std::int64_t bytes,
                                std::vector<StorageFolderSize> children = {}) {
    const auto slash = path.find_last_of('/');
    return {"usage://" + path, path.substr(slash + 1), path, bytes, std::move(children)};
}

// Uses the same id and name rules as folder(), since a change carries the identity of the folder
// it belongs to.
inline StorageFolderChange change(const std::string& path, std::int64_t bytes) {
    const auto slash = path.find_last_of('/');
    return {"usage://" + path, path.substr(slash + 1), path, bytes, false};
}

// The part of a folder's change that its listed children do not explain. The id gets a suffix to
// differ from the folder's own, while the path stays the same.
inline StorageFolderChange elsewhere(const std::string& path, std::int64_t bytes) {
    const auto slash = path.find_last_of('/');
    return {"usage://" + path + "#elsewhere", path.substr(slash + 1), path, bytes, true};
}

// Keeps the order, so a test can check sorting and selection by ids alone.
inline std::vector<std::string> ids(const auto& checkpoints) {
    std::vector<std::string> out;
    for (const auto& c : checkpoints) out.push_back(c.id);
    return out;
}

}  // namespace dravik::test

namespace dravik {

// GoogleTest finds PrintTo through the argument's namespace, so these overloads belong in dravik,
// not in dravik::test. The name is not printed, so two changes that differ only there look alike
// in a failure.
inline void PrintTo(const StorageFolderChange& c, std::ostream* os) {
    *os << "{" << c.id << ", " << c.path << ", " << c.bytes << (c.isElsewhere ? ", elsewhere" : "") << "}";
}

// Short on purpose for long lists; checkpoints that differ in other fields print the same.
inline void PrintTo(const StorageStoryCheckpoint& c, std::ostream* os) {
    *os << "{" << c.id << " at " << c.capturedAt.timeIntervalSince1970() << ", " << c.volumeID << "}";
}

inline void PrintTo(const StorageDomainDelta& d, std::ostream* os) {
    *os << "{" << json::rawValue(d.domain) << ", " << d.bytes << "}";
}

}  // namespace dravik
