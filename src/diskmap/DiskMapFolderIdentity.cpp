#include "diskmap/DiskMapFolderIdentity.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const DiskMapFolderIdentity& v) {
    json::ObjectWriter(j).put("fileID", v.fileID).put("changedAt", v.changedAt);
}

void from_json(const Json& j, DiskMapFolderIdentity& v) {
    json::ObjectReader r(j);
    r.required("fileID", v.fileID);
    r.required("changedAt", v.changedAt);
}

}  // namespace dravik
