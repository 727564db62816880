#include "agent/AgentSize.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace dravik {

std::string agentSize(std::int64_t bytes) {
    if (bytes < 1000) return fmt::format("{} bytes", bytes < 0 ? 0 : bytes);
    static constexpr std::array<std::string_view, 6> kUnits{"bytes", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 1;
    while (value >= 1000.0 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    // {fmt} never reads the locale unless asked to ('L'), so the text is the
    // same under any LC_NUMERIC.
    if (value < 100.0) return fmt::format("{:.1f} {}", value, kUnits[unit]);
    return fmt::format("{:.0f} {}", value, kUnits[unit]);
}

}  // namespace dravik
