#pragma once

#include <optional>
#include <string>

#include "partitioning/conversion/ConversionJob.h"

namespace dravik {

// What a check or a conversion step reports while it works; a plain value
// that crosses threads by copy.
struct ConversionProgress {
    ConversionStep step = ConversionStep::makeRoom;
    std::optional<double> fraction;  // 0 to 1; nothing when the step can't tell
    std::optional<std::string> detail;  // one line under the step

    bool operator==(const ConversionProgress&) const = default;
};

}  // namespace dravik
