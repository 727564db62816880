/*
 * Reads and writes a branch's progress, as a JSON value or as a stream, from one shared field
 * table.
 */
#include "diskmap/DiskMapBranchProgress.h"

#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"

namespace dravik {

// All four functions below use this table, so a member left out of it is lost in both forms. The
// key strings are part of the saved format: renaming one breaks the reading of checkpoints already
// written.
constexpr auto kDiskMapBranchProgressFields = json::fields(
    json::key("node", &DiskMapBranchProgress::node),
    json::key("attemptFinished", &DiskMapBranchProgress::attemptFinished),
    json::key("readFailureCount", &DiskMapBranchProgress::readFailureCount),
    json::key("containsSharedFiles", &DiskMapBranchProgress::containsSharedFiles),
    json::optionalKey("externallySharedBytes", &DiskMapBranchProgress::externallySharedBytes),
    json::optionalKey("rootIdentity", &DiskMapBranchProgress::rootIdentity),
    json::optionalKey("vanishedReadCount", &DiskMapBranchProgress::vanishedReadCount));

void to_json(Json& j, const DiskMapBranchProgress& v) { kDiskMapBranchProgressFields.write(j, v); }
void from_json(const Json& j, DiskMapBranchProgress& v) { kDiskMapBranchProgressFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const DiskMapBranchProgress& v) {
    kDiskMapBranchProgressFields.writeStream(out, v);
}
void decodeStream(json::StreamReader& in, DiskMapBranchProgress& v) { kDiskMapBranchProgressFields.readStream(in, v); }

}  // namespace dravik
