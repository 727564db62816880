#include "cleanup/RestoreProgress.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const RestoreProgress& v) {
    json::ObjectWriter(j)
        .put("recordID", v.recordID)
        .put("restoredItemIDs", v.restoredItemIDs)
        .put("unavailableItemIDs", v.unavailableItemIDs)
        .put("failures", v.failures)
        .put("savedAt", v.savedAt);
}

void from_json(const Json& j, RestoreProgress& v) {
    json::ObjectReader r(j);
    r.required("recordID", v.recordID);
    r.required("restoredItemIDs", v.restoredItemIDs);
    r.required("unavailableItemIDs", v.unavailableItemIDs);
    r.required("failures", v.failures);
    r.required("savedAt", v.savedAt);
}

}  // namespace dravik
