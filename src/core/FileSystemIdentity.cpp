/*
 * Maps the identity to and from JSON through one field table, so the writer, the tree reader and
 * the stream reader cannot drift apart in their keys, deviceID and fileID.
 */
#include "core/FileSystemIdentity.h"

#include "core/json/FieldTable.h"
#include "core/RecordStreams.h"
#include "core/json/JsonStream.h"

namespace dravik {

constexpr auto kFileSystemIdentityFields = json::fields(
    json::key("deviceID", &FileSystemIdentity::deviceID),
    json::key("fileID", &FileSystemIdentity::fileID));

void to_json(Json& j, const FileSystemIdentity& v) { kFileSystemIdentityFields.write(j, v); }
void from_json(const Json& j, FileSystemIdentity& v) { kFileSystemIdentityFields.read(j, v); }
void decodeStream(json::StreamReader& in, FileSystemIdentity& v) { kFileSystemIdentityFields.readStream(in, v); }

}  // namespace dravik
