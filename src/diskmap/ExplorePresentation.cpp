#include "diskmap/ExplorePresentation.h"

namespace dravik {

std::string_view title(ExplorePresentation p) { return p == ExplorePresentation::map ? "Map" : "List"; }

std::string_view symbol(ExplorePresentation p) {
    return p == ExplorePresentation::map ? "circle.hexagongrid" : "list.bullet";
}

}  // namespace dravik
