/*
 * Converts a finished test's speeds to and from JSON through one table that pairs each key with
 * its member, so the writing and the reading side share the same keys.
 */
#include "health/SpeedTestResult.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kSpeedTestResultFields = json::fields(
    json::key("date", &SpeedTestResult::date),
    json::key("sequentialWrite", &SpeedTestResult::sequentialWrite),
    json::key("sequentialRead", &SpeedTestResult::sequentialRead),
    json::key("randomRead", &SpeedTestResult::randomRead),
    json::key("randomWrite", &SpeedTestResult::randomWrite));

void to_json(Json& j, const SpeedTestResult& v) { kSpeedTestResultFields.write(j, v); }
void from_json(const Json& j, SpeedTestResult& v) { kSpeedTestResultFields.read(j, v); }

}  // namespace dravik
