#pragma once

#include "core/json/JsonFwd.h"
#include "platform/Date.h"

namespace dravik {

// The speeds of one finished test, in bytes per second. Stored under the
// keys "date", "sequentialWrite", "sequentialRead", "randomRead" and
// "randomWrite", all required.
struct SpeedTestResult {
    Date date;  // when the run finished
    double sequentialWrite = 0;
    double sequentialRead = 0;
    double randomRead = 0;
    double randomWrite = 0;

    bool operator==(const SpeedTestResult&) const = default;
};

void to_json(Json& j, const SpeedTestResult& result);
void from_json(const Json& j, SpeedTestResult& result);

}  // namespace dravik
