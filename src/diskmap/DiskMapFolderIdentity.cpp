/*
 * Reduces a folder's file status to an inode and one nanosecond count, and gives that pair its
 * JSON forms. One field table serves both the Json value and the streaming functions, so the two
 * encodings cannot drift apart in their keys.
 */
#include "diskmap/DiskMapFolderIdentity.h"

#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"
#include "core/Saturating.h"

namespace dravik {

DiskMapFolderIdentity DiskMapFolderIdentity::of(const FileStatus& status) {
    // Seconds are scaled first and the nanoseconds added after: 2 s and 5 ns give 2,000,000,005.
    // Both steps saturate, so an extreme time stays at the limit instead of wrapping.
    return DiskMapFolderIdentity{
        status.inode,
        saturatingAdd(saturatingMultiply(status.changedTime.seconds, 1'000'000'000), status.changedTime.nanoseconds)};
}

constexpr auto kDiskMapFolderIdentityFields = json::fields(
    json::key("fileID", &DiskMapFolderIdentity::fileID),
    json::key("changedAt", &DiskMapFolderIdentity::changedAt));

void to_json(Json& j, const DiskMapFolderIdentity& v) { kDiskMapFolderIdentityFields.write(j, v); }
void from_json(const Json& j, DiskMapFolderIdentity& v) { kDiskMapFolderIdentityFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const DiskMapFolderIdentity& v) {
    kDiskMapFolderIdentityFields.writeStream(out, v);
}
void decodeStream(json::StreamReader& in, DiskMapFolderIdentity& v) { kDiskMapFolderIdentityFields.readStream(in, v); }

}  // namespace dravik
