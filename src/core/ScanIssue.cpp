#include "core/ScanIssue.h"

#include "core/RecordStreams.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {

void to_json(Json& j, const ScanIssue& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("kind", v.kind)
        .put("title", v.title)
        .put("detail", v.detail)
        .put("redactedPath", v.redactedPath);
}

void from_json(const Json& j, ScanIssue& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("kind", v.kind);
    r.required("title", v.title);
    r.required("detail", v.detail);
    r.optional("redactedPath", v.redactedPath);
}

void decodeStream(json::StreamReader& in, ScanIssue& v) {
    json::StreamFields()
        .required("id", v.id)
        .required("kind", v.kind)
        .required("title", v.title)
        .required("detail", v.detail)
        .optional("redactedPath", v.redactedPath)
        .read(in);
}

}  // namespace dravik
