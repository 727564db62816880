#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"
#include "core/ScanIssue.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "platform/VolumeSpace.h"

namespace dravik {

enum class ScanStatus { neverScanned, scanning, ready, partial, cancelled, failed };

// The capacity of a volume at one moment.
struct StorageSnapshot {
    std::int64_t total = 0;
    std::int64_t available = 0;  // what an unprivileged process may still write

    bool operator==(const StorageSnapshot&) const = default;

    // The file system that holds `path`; 0 and 0 when it cannot be read.
    static StorageSnapshot current(const std::string& path);
    // The same figures from an already read statvfs; 0 and 0 for nothing.
    static StorageSnapshot from(const std::optional<VolumeSpace>& space);
    // total = blocks x block size, available = available blocks x block
    // size, each saturating at the 64-bit maximum.
    static StorageSnapshot fromBlocks(std::uint64_t blocks, std::uint64_t availableBlocks, std::uint64_t blockSize);
};

// One finished (or stopped) scan of one volume. No equality.
struct ScanSnapshot {
    Uuid id;
    Date startedAt;
    Date completedAt;
    ScanStatus status = ScanStatus::neverScanned;
    StorageSnapshot storage;
    std::vector<ScanCandidate> candidates;
    std::vector<ScanIssue> issues;
    std::int64_t scannedCategoryCount = 0;
    std::vector<ScanCategory> skippedCategories;
    std::optional<std::string> volumeID;
    std::optional<std::string> volumeName;
    std::optional<std::string> volumeRootPath;

    // The placeholder shown before any scan; its id is made once per process.
    static const ScanSnapshot& empty();

    // Bytes of the selectable candidates; of the safe, available ones.
    std::int64_t reviewableSize() const;
    std::int64_t safeSize() const;
};

void to_json(Json& j, const StorageSnapshot& v);
void from_json(const Json& j, StorageSnapshot& v);
void to_json(Json& j, const ScanSnapshot& v);
void from_json(const Json& j, ScanSnapshot& v);

namespace json {
template <>
struct EnumTraits<ScanStatus> {
    static constexpr std::array cases{
        std::pair{ScanStatus::neverScanned, std::string_view("neverScanned")},
        std::pair{ScanStatus::scanning, std::string_view("scanning")},
        std::pair{ScanStatus::ready, std::string_view("ready")},
        std::pair{ScanStatus::partial, std::string_view("partial")},
        std::pair{ScanStatus::cancelled, std::string_view("cancelled")},
        std::pair{ScanStatus::failed, std::string_view("failed")},
    };
};
}  // namespace json

}  // namespace dravik
