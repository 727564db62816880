#include "diskmap/DiskMapCachedBranch.h"

#include "core/json/JsonStream.h"

namespace dravik {

void encodeStream(json::StreamWriter& out, const DiskMapCachedBranch& v) {
    out.beginObject();
    out.put("branch", v.branch).put("node", v.node);
    out.endObject();
}

void decodeStream(json::StreamReader& in, DiskMapCachedBranch& v) {
    json::StreamFields().required("branch", v.branch).required("node", v.node).read(in);
}

}  // namespace dravik
