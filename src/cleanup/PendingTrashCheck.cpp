#include "cleanup/PendingTrashCheck.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const PendingTrashCheck& v) {
    json::ObjectWriter(j).put("startedAt", v.startedAt).put("baseline", v.baseline);
}

void from_json(const Json& j, PendingTrashCheck& v) {
    json::ObjectReader r(j);
    r.required("startedAt", v.startedAt);
    r.required("baseline", v.baseline);
}

}  // namespace dravik
