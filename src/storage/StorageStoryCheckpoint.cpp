#include "storage/StorageStoryCheckpoint.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "storage/StoryStreams.h"

namespace dravik {

StorageStoryCheckpoint::StorageStoryCheckpoint(Fields fields) : Fields(std::move(fields)) {
    std::stable_sort(domains.begin(), domains.end(), [](const StorageDomainTotal& a, const StorageDomainTotal& b) {
        return rawValue(a.domain) < rawValue(b.domain);
    });
}

StorageStoryCheckpoint StorageStoryCheckpoint::capacityReading(const CapacitySample& sample) {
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
    return "map:" + volumeID + ":" + std::to_string(validatedEventID) + ":" + std::to_string(scannerRevision) + ":" +
           std::string(rawValue(accessLevel)) + ":" + std::to_string(milliseconds);
}

std::string StorageStoryCheckpoint::readingID(const std::string& volumeID, Date capturedAt) {
    return "reading:" + volumeID + ":" + std::to_string(saturatingTruncate(capturedAt.timeIntervalSince1970()));
}

std::int64_t StorageStoryCheckpoint::usedBytes() const { return saturatingSubtract(storage.total, storage.available); }

void to_json(Json& j, const StorageStoryCheckpoint& c) {
    json::ObjectWriter(j)
        .put("id", c.id)
        .put("capturedAt", c.capturedAt)
        .put("volumeID", c.volumeID)
        .put("source", c.source)
        .put("storage", c.storage)
        .put("scanStatus", c.scanStatus)
        .put("includedCategories", c.includedCategories)
        .put("reviewableBytes", c.reviewableBytes)
        .put("safeBytes", c.safeBytes)
        .put("accessLevel", c.accessLevel)
        .put("scannerRevision", c.scannerRevision)
        .put("mappedBytes", c.mappedBytes)
        .put("domains", c.domains)
        .put("overviewKinds", c.overviewKinds)
        .put("folders", c.folders)
        .put("foldersSaved", c.foldersSaved);
}

void from_json(const Json& j, StorageStoryCheckpoint& c) {
    json::ObjectReader r(j);
    r.required("id", c.id);
    r.required("capturedAt", c.capturedAt);
    r.required("volumeID", c.volumeID);
    r.required("source", c.source);
    r.required("storage", c.storage);
    r.optional("scanStatus", c.scanStatus);
    r.required("includedCategories", c.includedCategories);
    r.optional("reviewableBytes", c.reviewableBytes);
    r.optional("safeBytes", c.safeBytes);
    r.optional("accessLevel", c.accessLevel);
    r.optional("scannerRevision", c.scannerRevision);
    r.optional("mappedBytes", c.mappedBytes);
    r.required("domains", c.domains);
    r.optional("overviewKinds", c.overviewKinds);
    r.optional("folders", c.folders);
    r.optional("foldersSaved", c.foldersSaved);
}

void to_json(Json& j, const StorageDomainTotal& total) {
    json::ObjectWriter(j).put("domain", total.domain).put("bytes", total.bytes);
}

void from_json(const Json& j, StorageDomainTotal& total) {
    json::ObjectReader r(j);
    r.required("domain", total.domain);
    r.required("bytes", total.bytes);
}

void decodeStream(json::StreamReader& in, StorageStoryCheckpoint& c) {
    json::StreamFields()
        .required("id", c.id)
        .required("capturedAt", c.capturedAt)
        .required("volumeID", c.volumeID)
        .required("source", c.source)
        .required("storage", c.storage)
        .optional("scanStatus", c.scanStatus)
        .required("includedCategories", c.includedCategories)
        .optional("reviewableBytes", c.reviewableBytes)
        .optional("safeBytes", c.safeBytes)
        .optional("accessLevel", c.accessLevel)
        .optional("scannerRevision", c.scannerRevision)
        .optional("mappedBytes", c.mappedBytes)
        .required("domains", c.domains)
        .optional("overviewKinds", c.overviewKinds)
        .optional("folders", c.folders)
        .optional("foldersSaved", c.foldersSaved)
        .read(in);
}

void decodeStream(json::StreamReader& in, StorageDomainTotal& total) {
    json::StreamFields().required("domain", total.domain).required("bytes", total.bytes).read(in);
}

}  // namespace dravik
