#pragma once

#include <functional>
#include <optional>
#include <string>

#include "design/Rgba.h"

namespace dravik {

// The storage area a path of the map belongs to, as the largest-items rows
// show it: a short label and the area's colour.
struct ExploreStorageArea {
    std::string label;
    Rgba color;

    bool operator==(const ExploreStorageArea&) const = default;
};

// Finds the storage area of an absolute path; none for a path it can't
// place. The storage overview owns the rules and the application hands them
// to the page; the list only shows what it is given (without a function, the
// rows show the path alone).
using DescribeStorageArea = std::function<std::optional<ExploreStorageArea>(const std::string& path)>;

}  // namespace dravik
