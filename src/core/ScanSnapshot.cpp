/*
 * Builds volume capacity figures, totals the candidates of a scan, and converts both snapshot
 * types to and from JSON. The capacity factories all end in StorageSnapshot::from, so a path, a
 * reading and raw block counts yield figures by the same route. Each type has one field table that
 * drives writing, reading and stream decoding alike.
 */
#include "core/ScanSnapshot.h"

#include "core/Saturating.h"
#include "core/json/FieldTable.h"
#include "core/RecordStreams.h"
#include "core/json/JsonStream.h"
#include "platform/VolumeSpace.h"

namespace dravik {

StorageSnapshot StorageSnapshot::current(const std::string& path) { return from(readVolumeSpace(path)); }

StorageSnapshot StorageSnapshot::from(const std::optional<VolumeSpace>& space) {
    if (!space) return {};
    return StorageSnapshot{space->totalBytes(), space->availableBytes()};
}

StorageSnapshot StorageSnapshot::fromBlocks(std::uint64_t blocks, std::uint64_t availableBlocks,
                                            std::uint64_t blockSize) {
    // Only the counts are filled in here; the multiplication stays in VolumeSpace, shared with
    // real readings.
    VolumeSpace space;
    space.blocks = blocks;
    space.availableBlocks = availableBlocks;
    space.blockSize = blockSize;
    return from(space);
}

constexpr auto kStorageSnapshotFields = json::fields(
    json::key("total", &StorageSnapshot::total),
    json::key("available", &StorageSnapshot::available));

void to_json(Json& j, const StorageSnapshot& v) { kStorageSnapshotFields.write(j, v); }
void from_json(const Json& j, StorageSnapshot& v) { kStorageSnapshotFields.read(j, v); }
void decodeStream(json::StreamReader& in, StorageSnapshot& v) { kStorageSnapshotFields.readStream(in, v); }

const ScanSnapshot& ScanSnapshot::empty() {
    // Built on the first call and kept, so each caller gets the same object and the random id
    // stays stable for the life of the process.
    static const ScanSnapshot placeholder = [] {
        ScanSnapshot s;
        s.id = Uuid::random();
        s.startedAt = Date::distantPast();
        s.completedAt = Date::distantPast();
        s.status = ScanStatus::neverScanned;
        return s;
    }();
    return placeholder;
}

std::int64_t ScanSnapshot::reviewableSize() const {
    // Saturating addition keeps a huge total at the limit, where plain signed overflow would be
    // undefined.
    std::int64_t sum = 0;
    for (const auto& c : candidates)
        if (c.isSelectable()) sum = saturatingAdd(sum, c.size);
    return sum;
}

std::int64_t ScanSnapshot::safeSize() const {
    std::int64_t sum = 0;
    // Tests safety and state directly instead of isSelectable(), so a change to that rule moves
    // reviewableSize() but not this total.
    for (const auto& c : candidates)
        if (c.safety == SafetyLevel::safe && c.state == CandidateState::available) sum = saturatingAdd(sum, c.size);
    return sum;
}

// The strings are the stored names: renaming one stops data already written under the old name
// from matching. A new member must be listed here to be saved or read at all.
constexpr auto kScanSnapshotFields = json::fields(
    json::key("id", &ScanSnapshot::id),
    json::key("startedAt", &ScanSnapshot::startedAt),
    json::key("completedAt", &ScanSnapshot::completedAt),
    json::key("status", &ScanSnapshot::status),
    json::key("storage", &ScanSnapshot::storage),
    json::longListKey<256>("candidates", &ScanSnapshot::candidates),
    json::key("issues", &ScanSnapshot::issues),
    json::key("scannedCategoryCount", &ScanSnapshot::scannedCategoryCount),
    json::key("skippedCategories", &ScanSnapshot::skippedCategories),
    json::optionalKey("volumeID", &ScanSnapshot::volumeID),
    json::optionalKey("volumeName", &ScanSnapshot::volumeName),
    json::optionalKey("volumeRootPath", &ScanSnapshot::volumeRootPath));

void to_json(Json& j, const ScanSnapshot& v) { kScanSnapshotFields.write(j, v); }
void from_json(const Json& j, ScanSnapshot& v) { kScanSnapshotFields.read(j, v); }
void decodeStream(json::StreamReader& in, ScanSnapshot& v) { kScanSnapshotFields.readStream(in, v); }

}  // namespace dravik
