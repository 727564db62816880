#pragma once

#include <optional>
#include <span>
#include <vector>

#include "design/Geometry.h"

namespace dravik {

// The wrapping-row maths behind `FlowLayout`: items keep their ideal size
// and order, rows fill from the leading edge, items are top-aligned and an
// item wider than the width still gets a row of its own. It keeps no cache.
struct FlowArrangement {
    struct Row {
        std::vector<std::size_t> indices;
        double width = 0;
        double height = 0;
        bool operator==(const Row&) const = default;
    };

    double spacing = 0;

    // Always at least one row (empty when there are no items).
    std::vector<Row> arrange(std::span<const Size> items, double width) const;
    // The proposed width when there is one, else the widest row.
    Size sizeThatFits(std::span<const Size> items, std::optional<double> proposedWidth) const;
    // The top-leading corner of each item, in item order.
    std::vector<Point> place(std::span<const Size> items, Rect bounds) const;
};

}  // namespace dravik
