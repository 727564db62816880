#include "core/ScanSnapshot.h"

#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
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
    VolumeSpace space;
    space.blocks = blocks;
    space.availableBlocks = availableBlocks;
    space.blockSize = blockSize;
    return from(space);
}

void to_json(Json& j, const StorageSnapshot& v) {
    json::ObjectWriter(j).put("total", v.total).put("available", v.available);
}

void from_json(const Json& j, StorageSnapshot& v) {
    json::ObjectReader r(j);
    r.required("total", v.total);
    r.required("available", v.available);
}

void decodeStream(json::StreamReader& in, StorageSnapshot& v) {
    json::StreamFields().required("total", v.total).required("available", v.available).read(in);
}

const ScanSnapshot& ScanSnapshot::empty() {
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
    std::int64_t sum = 0;
    for (const auto& c : candidates)
        if (c.isSelectable()) sum = saturatingAdd(sum, c.size);
    return sum;
}

std::int64_t ScanSnapshot::safeSize() const {
    std::int64_t sum = 0;
    for (const auto& c : candidates)
        if (c.safety == SafetyLevel::safe && c.state == CandidateState::available) sum = saturatingAdd(sum, c.size);
    return sum;
}

void to_json(Json& j, const ScanSnapshot& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("startedAt", v.startedAt)
        .put("completedAt", v.completedAt)
        .put("status", v.status)
        .put("storage", v.storage)
        .put("candidates", v.candidates)
        .put("issues", v.issues)
        .put("scannedCategoryCount", v.scannedCategoryCount)
        .put("skippedCategories", v.skippedCategories)
        .put("volumeID", v.volumeID)
        .put("volumeName", v.volumeName)
        .put("volumeRootPath", v.volumeRootPath);
}

void from_json(const Json& j, ScanSnapshot& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("startedAt", v.startedAt);
    r.required("completedAt", v.completedAt);
    r.required("status", v.status);
    r.required("storage", v.storage);
    r.required("candidates", v.candidates);
    r.required("issues", v.issues);
    r.required("scannedCategoryCount", v.scannedCategoryCount);
    r.required("skippedCategories", v.skippedCategories);
    r.optional("volumeID", v.volumeID);
    r.optional("volumeName", v.volumeName);
    r.optional("volumeRootPath", v.volumeRootPath);
}

void decodeStream(json::StreamReader& in, ScanSnapshot& v) {
    json::StreamFields()
        .required("id", v.id)
        .required("startedAt", v.startedAt)
        .required("completedAt", v.completedAt)
        .required("status", v.status)
        .required("storage", v.storage)
        .requiredLongList<256>("candidates", v.candidates)
        .required("issues", v.issues)
        .required("scannedCategoryCount", v.scannedCategoryCount)
        .required("skippedCategories", v.skippedCategories)
        .optional("volumeID", v.volumeID)
        .optional("volumeName", v.volumeName)
        .optional("volumeRootPath", v.volumeRootPath)
        .read(in);
}

}  // namespace dravik
