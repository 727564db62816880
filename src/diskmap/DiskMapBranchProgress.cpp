#include "diskmap/DiskMapBranchProgress.h"

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {

void to_json(Json& j, const DiskMapBranchProgress& v) {
    json::ObjectWriter(j)
        .put("node", v.node)
        .put("attemptFinished", v.attemptFinished)
        .put("readFailureCount", v.readFailureCount)
        .put("containsSharedFiles", v.containsSharedFiles)
        .put("externallySharedBytes", v.externallySharedBytes)
        .put("rootIdentity", v.rootIdentity)
        .put("vanishedReadCount", v.vanishedReadCount);
}

void from_json(const Json& j, DiskMapBranchProgress& v) {
    json::ObjectReader r(j);
    r.required("node", v.node);
    r.required("attemptFinished", v.attemptFinished);
    r.required("readFailureCount", v.readFailureCount);
    r.required("containsSharedFiles", v.containsSharedFiles);
    r.optional("externallySharedBytes", v.externallySharedBytes);
    r.optional("rootIdentity", v.rootIdentity);
    r.optional("vanishedReadCount", v.vanishedReadCount);
}

void encodeStream(json::StreamWriter& out, const DiskMapBranchProgress& v) {
    out.beginObject();
    out.put("node", v.node)
        .put("attemptFinished", v.attemptFinished)
        .put("readFailureCount", v.readFailureCount)
        .put("containsSharedFiles", v.containsSharedFiles)
        .put("externallySharedBytes", v.externallySharedBytes)
        .put("rootIdentity", v.rootIdentity)
        .put("vanishedReadCount", v.vanishedReadCount);
    out.endObject();
}

void decodeStream(json::StreamReader& in, DiskMapBranchProgress& v) {
    json::StreamFields()
        .required("node", v.node)
        .required("attemptFinished", v.attemptFinished)
        .required("readFailureCount", v.readFailureCount)
        .required("containsSharedFiles", v.containsSharedFiles)
        .optional("externallySharedBytes", v.externallySharedBytes)
        .optional("rootIdentity", v.rootIdentity)
        .optional("vanishedReadCount", v.vanishedReadCount)
        .read(in);
}

}  // namespace dravik
