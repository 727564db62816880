#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/JsonFwd.h"
#include "platform/Date.h"

namespace dravik {

// One reading of a volume's capacity and free bytes at a moment.
struct CapacitySample {
    Date capturedAt;
    std::string volumeID;  // the id of the volume's StorageVolume
    std::int64_t total = 0;
    std::int64_t available = 0;

    // A named volume, a finite time, a positive total and 0 <= available
    // <= total. Only usable samples are stored or forecast.
    bool isUsable() const;

    bool operator==(const CapacitySample&) const = default;
};

// Keys "available", "capturedAt", "total", "volumeID", all required; other
// keys are ignored.
void to_json(Json& j, const CapacitySample& sample);
void from_json(const Json& j, CapacitySample& sample);

// The stored history: one JSON array of samples, oldest first, in the
// stores' shared form (keys sorted, pretty printed, ISO-8601 dates).
std::string encodeCapacityHistory(const std::vector<CapacitySample>& samples);
// The usable samples of a stored history, in stored order. Throws
// json::DecodeError when the text or any one element does not decode:
// nothing of such a file is trusted.
std::vector<CapacitySample> decodeCapacityHistory(std::string_view text);
// The same handing each usable sample to `visit` as it is read, for readers
// that keep little of a long history. Throws as that does, possibly after
// some samples were visited: those must then be dropped.
void decodeCapacityHistoryEach(std::string_view text, const std::function<void(const CapacitySample&)>& visit);

}  // namespace dravik
