#include "core/FileSystemIdentity.h"

#include "core/json/JsonCoding.h"
#include "core/RecordStreams.h"
#include "core/json/JsonStream.h"

namespace dravik {

void to_json(Json& j, const FileSystemIdentity& v) {
    json::ObjectWriter(j).put("deviceID", v.deviceID).put("fileID", v.fileID);
}

void from_json(const Json& j, FileSystemIdentity& v) {
    json::ObjectReader r(j);
    r.required("deviceID", v.deviceID);
    r.required("fileID", v.fileID);
}

void decodeStream(json::StreamReader& in, FileSystemIdentity& v) {
    json::StreamFields().required("deviceID", v.deviceID).required("fileID", v.fileID).read(in);
}

}  // namespace dravik
