/*
 * Converts scan issues to and from JSON through one field table that the writer, the tree reader
 * and the stream reader share, so a key changed in the table changes for all three.
 */
#include "core/ScanIssue.h"

#include "core/RecordStreams.h"
#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"

namespace dravik {

constexpr auto kScanIssueFields = json::fields(
    json::key("id", &ScanIssue::id),
    json::key("kind", &ScanIssue::kind),
    json::key("title", &ScanIssue::title),
    json::key("detail", &ScanIssue::detail),
    json::optionalKey("redactedPath", &ScanIssue::redactedPath));

void to_json(Json& j, const ScanIssue& v) { kScanIssueFields.write(j, v); }
void from_json(const Json& j, ScanIssue& v) { kScanIssueFields.read(j, v); }
void decodeStream(json::StreamReader& in, ScanIssue& v) { kScanIssueFields.readStream(in, v); }

}  // namespace dravik
