#include "diskmap/DiskMapFolderIdentity.h"

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "core/Saturating.h"

namespace dravik {

DiskMapFolderIdentity DiskMapFolderIdentity::of(const FileStatus& status) {
    return DiskMapFolderIdentity{
        status.inode,
        saturatingAdd(saturatingMultiply(status.changedTime.seconds, 1'000'000'000), status.changedTime.nanoseconds)};
}

void to_json(Json& j, const DiskMapFolderIdentity& v) {
    json::ObjectWriter(j).put("fileID", v.fileID).put("changedAt", v.changedAt);
}

void from_json(const Json& j, DiskMapFolderIdentity& v) {
    json::ObjectReader r(j);
    r.required("fileID", v.fileID);
    r.required("changedAt", v.changedAt);
}

void encodeStream(json::StreamWriter& out, const DiskMapFolderIdentity& v) {
    out.beginObject();
    out.put("fileID", v.fileID).put("changedAt", v.changedAt);
    out.endObject();
}

void decodeStream(json::StreamReader& in, DiskMapFolderIdentity& v) {
    json::StreamFields().required("fileID", v.fileID).required("changedAt", v.changedAt).read(in);
}

}  // namespace dravik
