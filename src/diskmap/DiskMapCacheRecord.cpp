#include "diskmap/DiskMapCacheRecord.h"

#include "core/json/JsonStream.h"

namespace dravik {

void encodeStream(json::StreamWriter& out, const DiskMapCacheRecord& v) {
    out.beginObject();
    out.put("version", v.version)
        .put("volumeID", v.volumeID)
        .put("createdAt", v.createdAt)
        .put("eventID", v.eventID)
        .put("accessLevel", v.accessLevel)
        .put("scannerRevision", v.scannerRevision)
        .put("branches", v.branches)
        .put("root", v.root)
        .put("maxDepth", v.maxDepth)
        .put("startedAt", v.startedAt);
    out.endObject();
}

void decodeStream(json::StreamReader& in, DiskMapCacheRecord& v) {
    json::StreamFields()
        .required("version", v.version)
        .required("volumeID", v.volumeID)
        .required("createdAt", v.createdAt)
        .required("eventID", v.eventID)
        .optional("accessLevel", v.accessLevel)
        .optional("scannerRevision", v.scannerRevision)
        .required("branches", v.branches)
        .required("root", v.root)
        .optional("maxDepth", v.maxDepth)
        .optional("startedAt", v.startedAt)
        .read(in);
}

}  // namespace dravik
