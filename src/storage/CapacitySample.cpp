#include "storage/CapacitySample.h"

#include <algorithm>
#include <cmath>

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "storage/StoryStreams.h"

namespace dravik {

bool CapacitySample::isUsable() const {
    return !volumeID.empty() && std::isfinite(capturedAt.timeIntervalSinceReferenceDate()) && total > 0 &&
           available >= 0 && available <= total;
}

void to_json(Json& j, const CapacitySample& sample) {
    json::ObjectWriter(j)
        .put("available", sample.available)
        .put("capturedAt", sample.capturedAt)
        .put("total", sample.total)
        .put("volumeID", sample.volumeID);
}

void from_json(const Json& j, CapacitySample& sample) {
    json::ObjectReader r(j);
    r.required("available", sample.available);
    r.required("capturedAt", sample.capturedAt);
    r.required("total", sample.total);
    r.required("volumeID", sample.volumeID);
}

void decodeStream(json::StreamReader& in, CapacitySample& sample) {
    json::StreamFields()
        .required("available", sample.available)
        .required("capturedAt", sample.capturedAt)
        .required("total", sample.total)
        .required("volumeID", sample.volumeID)
        .read(in);
}

std::string encodeCapacityHistory(const std::vector<CapacitySample>& samples) { return json::encodeTessik(samples); }

std::vector<CapacitySample> decodeCapacityHistory(std::string_view text) {
    std::vector<CapacitySample> samples;
    decodeCapacityHistoryEach(text, [&](const CapacitySample& sample) { samples.push_back(sample); });
    return samples;
}

void decodeCapacityHistoryEach(std::string_view text, const std::function<void(const CapacitySample&)>& visit) {
    json::decodeStreamedFileEach<CapacitySample>(text, [&](const CapacitySample& sample) {
        if (sample.isUsable()) visit(sample);
    });
}

}  // namespace dravik
