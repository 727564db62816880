#pragma once

#include <array>
#include <string_view>

namespace dravik {

// The Explore page's two views of the map, in switch order.
enum class ExplorePresentation { map, list };

inline constexpr std::array<ExplorePresentation, 2> kExplorePresentations{ExplorePresentation::map,
                                                                         ExplorePresentation::list};

// "Map", "List": the raw value, also the title.
std::string_view title(ExplorePresentation presentation);
// "circle.hexagongrid", "list.bullet".
std::string_view symbol(ExplorePresentation presentation);

}  // namespace dravik
