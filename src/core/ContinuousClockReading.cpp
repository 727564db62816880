#include "core/ContinuousClockReading.h"

#include "core/json/JsonCoding.h"
#include "core/RecordStreams.h"
#include "core/json/JsonStream.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"

namespace dravik {

std::optional<ContinuousClockReading> ContinuousClockReading::now() { return now(Clock::system()); }

std::optional<ContinuousClockReading> ContinuousClockReading::now(const Clock& clock) {
    auto boot = dravik::bootSessionID();
    if (!boot) return std::nullopt;
    return ContinuousClockReading{*boot, clock.continuousNanoseconds()};
}

void to_json(Json& j, const ContinuousClockReading& v) {
    json::ObjectWriter(j).put("bootSessionID", v.bootSessionID).put("nanoseconds", v.nanoseconds);
}

void from_json(const Json& j, ContinuousClockReading& v) {
    json::ObjectReader r(j);
    r.required("bootSessionID", v.bootSessionID);
    r.required("nanoseconds", v.nanoseconds);
}

void decodeStream(json::StreamReader& in, ContinuousClockReading& v) {
    json::StreamFields().required("bootSessionID", v.bootSessionID).required("nanoseconds", v.nanoseconds).read(in);
}

}  // namespace dravik
