/*
 * Builds checkpoint records, their ids and their JSON form. The id builders use only values of the
 * observation itself, so no counter or clock enters an id. One constexpr field table per record
 * type drives writing, reading from a Json value and reading from a stream, so a field added to
 * the table reaches all three paths at once.
 */
#include "storage/StorageStoryCheckpoint.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"
#include "storage/StoryStreams.h"

namespace dravik {

// `foldersSaved` is not part of Fields, so a checkpoint made this way starts without it, even when
// it carries a folder tree.
StorageStoryCheckpoint::StorageStoryCheckpoint(Fields fields) : Fields(std::move(fields)) {
    std::stable_sort(domains.begin(), domains.end(), [](const StorageDomainTotal& a, const StorageDomainTotal& b) {
        return rawValue(a.domain) < rawValue(b.domain);
    });
}

StorageStoryCheckpoint StorageStoryCheckpoint::capacityReading(const CapacitySample& sample) {
    // Designated initializers must follow the order in which the struct declares its fields; those
    // not named keep their empty defaults.
    return StorageStoryCheckpoint({
        .id = readingID(sample.volumeID, sample.capturedAt),
        .capturedAt = sample.capturedAt,
        .volumeID = sample.volumeID,
        .source = StorageStorySource::capacityReading,
        .storage = {sample.total, sample.available},
    });
}

std::string StorageStoryCheckpoint::scanID(const Uuid& scanID) { return "scan:" + scanID.string(); }

std::string StorageStoryCheckpoint::mapID(const std::string& volumeID, std::uint64_t validatedEventID,
                                          std::int64_t scannerRevision, DiskMapAccessLevel accessLevel,
                                          Date capturedAt) {
    // The product is taken before truncating, toward zero on both sides of 1970.
    const std::int64_t milliseconds = saturatingTruncate(capturedAt.timeIntervalSince1970() * 1000.0);
    // Milliseconds keep two maps of one second apart: 12.3456 seconds becomes 12345. Event id,
    // revision and access level separate maps that share even that moment.
    return "map:" + volumeID + ":" + std::to_string(validatedEventID) + ":" + std::to_string(scannerRevision) + ":" +
           std::string(rawValue(accessLevel)) + ":" + std::to_string(milliseconds);
}

std::string StorageStoryCheckpoint::readingID(const std::string& volumeID, Date capturedAt) {
    // Whole seconds only, so readings of one volume at 100.2 and 100.9 seconds share the id ending
    // in ":100" and count as the same observation.
    return "reading:" + volumeID + ":" + std::to_string(saturatingTruncate(capturedAt.timeIntervalSince1970()));
}

// May be negative when more is available than the total, so code that needs a size clamps it or
// rejects it first.
std::int64_t StorageStoryCheckpoint::usedBytes() const { return saturatingSubtract(storage.total, storage.available); }

// The type is named explicitly because most members live in the base struct: a pointer such as
// `&StorageStoryCheckpoint::id` has the base's type, which would not lead to the checkpoint. The
// key strings are the stored format, so renaming a required one makes existing records fail to
// decode.
constexpr auto kStorageStoryCheckpointFields = json::fields<StorageStoryCheckpoint>(
    json::key("id", &StorageStoryCheckpoint::id),
    json::key("capturedAt", &StorageStoryCheckpoint::capturedAt),
    json::key("volumeID", &StorageStoryCheckpoint::volumeID),
    json::key("source", &StorageStoryCheckpoint::source),
    json::key("storage", &StorageStoryCheckpoint::storage),
    json::optionalKey("scanStatus", &StorageStoryCheckpoint::scanStatus),
    json::key("includedCategories", &StorageStoryCheckpoint::includedCategories),
    json::optionalKey("reviewableBytes", &StorageStoryCheckpoint::reviewableBytes),
    json::optionalKey("safeBytes", &StorageStoryCheckpoint::safeBytes),
    json::optionalKey("accessLevel", &StorageStoryCheckpoint::accessLevel),
    json::optionalKey("scannerRevision", &StorageStoryCheckpoint::scannerRevision),
    json::optionalKey("mappedBytes", &StorageStoryCheckpoint::mappedBytes),
    json::key("domains", &StorageStoryCheckpoint::domains),
    json::optionalKey("overviewKinds", &StorageStoryCheckpoint::overviewKinds),
    json::optionalKey("folders", &StorageStoryCheckpoint::folders),
    json::optionalKey("foldersSaved", &StorageStoryCheckpoint::foldersSaved));

void to_json(Json& j, const StorageStoryCheckpoint& v) { kStorageStoryCheckpointFields.write(j, v); }
void from_json(const Json& j, StorageStoryCheckpoint& v) { kStorageStoryCheckpointFields.read(j, v); }

// No explicit type is needed here, as both members belong to StorageDomainTotal itself.
constexpr auto kStorageDomainTotalFields = json::fields(
    json::key("domain", &StorageDomainTotal::domain),
    json::key("bytes", &StorageDomainTotal::bytes));

void to_json(Json& j, const StorageDomainTotal& v) { kStorageDomainTotalFields.write(j, v); }
void from_json(const Json& j, StorageDomainTotal& v) { kStorageDomainTotalFields.read(j, v); }
// Shares the table with from_json(), so a record read from a stream uses the same keys and members
// as one read from a Json value.
void decodeStream(json::StreamReader& in, StorageStoryCheckpoint& v) {
    kStorageStoryCheckpointFields.readStream(in, v);
}
void decodeStream(json::StreamReader& in, StorageDomainTotal& v) { kStorageDomainTotalFields.readStream(in, v); }

}  // namespace dravik
