/*
 * Maps capacity samples to and from JSON and decides which of them count. One field table serves
 * the tree and the stream forms, so both agree on the keys. Both history decoders go through the
 * streaming one, which is where unusable samples are dropped.
 */
#include "storage/CapacitySample.h"

#include <algorithm>
#include <cmath>

#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"
#include "storage/StoryStreams.h"

namespace dravik {

bool CapacitySample::isUsable() const {
    // A NaN time would break the ordering by capturedAt that the store and the forecast sort with,
    // and a zero total describes no disk.
    return !volumeID.empty() && std::isfinite(capturedAt.timeIntervalSinceReferenceDate()) && total > 0 &&
           available >= 0 && available <= total;
}

constexpr auto kCapacitySampleFields = json::fields(
    json::key("available", &CapacitySample::available),
    json::key("capturedAt", &CapacitySample::capturedAt),
    json::key("total", &CapacitySample::total),
    json::key("volumeID", &CapacitySample::volumeID));

void to_json(Json& j, const CapacitySample& v) { kCapacitySampleFields.write(j, v); }
void from_json(const Json& j, CapacitySample& v) { kCapacitySampleFields.read(j, v); }
void decodeStream(json::StreamReader& in, CapacitySample& v) { kCapacitySampleFields.readStream(in, v); }

std::string encodeCapacityHistory(const std::vector<CapacitySample>& samples) { return json::encodeTessik(samples); }

std::vector<CapacitySample> decodeCapacityHistory(std::string_view text) {
    std::vector<CapacitySample> samples;
    decodeCapacityHistoryEach(text, [&](const CapacitySample& sample) { samples.push_back(sample); });
    return samples;
}

void decodeCapacityHistoryEach(std::string_view text, const std::function<void(const CapacitySample&)>& visit) {
    json::decodeStreamedFileEach<CapacitySample>(text, [&](const CapacitySample& sample) {
        // A sample that decodes but makes no sense, such as 120 bytes free of 100, is skipped and
        // the rest of the file still counts.
        if (sample.isUsable()) visit(sample);
    });
}

}  // namespace dravik
