#include "diskmap/DiskMapCheckpointBranch.h"

#include "core/json/JsonStream.h"

namespace dravik {

void encodeStream(json::StreamWriter& out, const DiskMapCheckpointBranch& v) {
    out.beginObject();
    out.put("branch", v.branch).put("progress", v.progress);
    out.endObject();
}

void decodeStream(json::StreamReader& in, DiskMapCheckpointBranch& v) {
    json::StreamFields().required("branch", v.branch).required("progress", v.progress).read(in);
}

}  // namespace dravik
