#include "health/SpeedTestResult.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const SpeedTestResult& result) {
    json::ObjectWriter(j)
        .put("date", result.date)
        .put("sequentialWrite", result.sequentialWrite)
        .put("sequentialRead", result.sequentialRead)
        .put("randomRead", result.randomRead)
        .put("randomWrite", result.randomWrite);
}

void from_json(const Json& j, SpeedTestResult& result) {
    const json::ObjectReader r(j);
    r.required("date", result.date);
    r.required("sequentialWrite", result.sequentialWrite);
    r.required("sequentialRead", result.sequentialRead);
    r.required("randomRead", result.randomRead);
    r.required("randomWrite", result.randomWrite);
}

}  // namespace dravik
