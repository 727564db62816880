#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dravik {

// The smallest item the largest-items list shows.
enum class ExploreMinimumSize { fiveHundredMB, oneGB, fiveGB };

inline constexpr std::array<ExploreMinimumSize, 3> kExploreMinimumSizes{
    ExploreMinimumSize::fiveHundredMB, ExploreMinimumSize::oneGB, ExploreMinimumSize::fiveGB};

// "500 MB+", "1 GB+", "5 GB+": the raw value, also the title.
std::string_view rawValue(ExploreMinimumSize size);
std::optional<ExploreMinimumSize> exploreMinimumSize(std::string_view rawValue);
// Decimal bytes.
std::int64_t bytes(ExploreMinimumSize size);

}  // namespace dravik
