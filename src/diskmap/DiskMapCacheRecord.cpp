/*
 * Ties the JSON keys of a cached map to the record's members in one table, which the stream writer
 * and the stream reader share so that both directions use the same names.
 */
#include "diskmap/DiskMapCacheRecord.h"

#include "core/json/FieldTable.h"

namespace dravik {

// A new member needs an entry here, or it is lost on a round trip while the defaulted operator==
// still compares it. The four optionalKey entries are the std::optional members.
constexpr auto kDiskMapCacheRecordFields = json::fields(
    json::key("version", &DiskMapCacheRecord::version),
    json::key("volumeID", &DiskMapCacheRecord::volumeID),
    json::key("createdAt", &DiskMapCacheRecord::createdAt),
    json::key("eventID", &DiskMapCacheRecord::eventID),
    json::optionalKey("accessLevel", &DiskMapCacheRecord::accessLevel),
    json::optionalKey("scannerRevision", &DiskMapCacheRecord::scannerRevision),
    json::key("branches", &DiskMapCacheRecord::branches),
    json::key("root", &DiskMapCacheRecord::root),
    json::optionalKey("maxDepth", &DiskMapCacheRecord::maxDepth),
    json::optionalKey("startedAt", &DiskMapCacheRecord::startedAt));

void encodeStream(json::StreamWriter& out, const DiskMapCacheRecord& v) {
    kDiskMapCacheRecordFields.writeStream(out, v);
}
void decodeStream(json::StreamReader& in, DiskMapCacheRecord& v) { kDiskMapCacheRecordFields.readStream(in, v); }

}  // namespace dravik
