/*
 * Breaks items greedily into rows, then measures or positions those rows. Measuring and placing
 * both go through the same arranging step, so they agree on the breaks as long as they are given
 * the same width.
 */
#include "design/FlowArrangement.h"

#include <algorithm>
#include <limits>

namespace dravik {

std::vector<FlowArrangement::Row> FlowArrangement::arrange(std::span<const Size> items, double width) const {
    std::vector<Row> rows(1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Size item = items[i];
        // The empty check keeps an oversized item from leaving a blank row before it. With spacing
        // 10 and width 100, items 40 wide wrap at the third: 90 + 10 + 40 = 140.
        if (!rows.back().indices.empty() && rows.back().width + spacing + item.width > width) rows.emplace_back();
        Row& row = rows.back();
        row.width = row.indices.empty() ? item.width : row.width + spacing + item.width;
        row.height = std::max(row.height, item.height);
        row.indices.push_back(i);
    }
    return rows;
}

Size FlowArrangement::sizeThatFits(std::span<const Size> items, std::optional<double> proposedWidth) const {
    // Without a proposal the width is infinite, so nothing wraps.
    const auto rows = arrange(items, proposedWidth.value_or(std::numeric_limits<double>::infinity()));
    double widest = 0;
    double height = 0;
    for (const Row& row : rows) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    // The subtraction cannot wrap around, because arranging returns at least one row.
    height += spacing * static_cast<double>(rows.size() - 1);
    return {proposedWidth.value_or(widest), height};
}

std::vector<Point> FlowArrangement::place(std::span<const Size> items, Rect bounds) const {
    std::vector<Point> origins(items.size());
    double y = bounds.y;
    for (const Row& row : arrange(items, bounds.width)) {
        double x = bounds.x;
        for (std::size_t index : row.indices) {
            origins[index] = {x, y};
            x += items[index].width + spacing;
        }
        y += row.height + spacing;
    }
    return origins;
}

}  // namespace dravik
