/*
 * Pairs the system's continuous clock with the current boot session to make a reading, and moves
 * such readings in and out of JSON. Writing, reading from a parsed tree and reading from a stream
 * go through one field table, so a key changed there changes for all three together.
 */
#include "core/ContinuousClockReading.h"

#include "core/json/FieldTable.h"
#include "core/RecordStreams.h"
#include "core/json/JsonStream.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"

namespace dravik {

std::optional<ContinuousClockReading> ContinuousClockReading::now() { return now(Clock::system()); }

std::optional<ContinuousClockReading> ContinuousClockReading::now(const Clock& clock) {
    // A nanosecond count can only be compared within its own boot, so without a session there is
    // no reading at all.
    auto boot = dravik::bootSessionID();
    if (!boot) return std::nullopt;
    return ContinuousClockReading{*boot, clock.continuousNanoseconds()};
}

constexpr auto kContinuousClockReadingFields = json::fields(
    json::key("bootSessionID", &ContinuousClockReading::bootSessionID),
    json::key("nanoseconds", &ContinuousClockReading::nanoseconds));

void to_json(Json& j, const ContinuousClockReading& v) { kContinuousClockReadingFields.write(j, v); }
void from_json(const Json& j, ContinuousClockReading& v) { kContinuousClockReadingFields.read(j, v); }
void decodeStream(json::StreamReader& in, ContinuousClockReading& v) {
    kContinuousClockReadingFields.readStream(in, v);
}

}  // namespace dravik
