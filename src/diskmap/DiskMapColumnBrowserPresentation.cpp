/*
 * Works out what the column browser draws: which columns exist, how wide they are, which one
 * leads, and where each gets its ring layout. presentColumnBrowser takes the columns from
 * diskMapBrowserColumns, sizes them through DiskMapColumnMetrics::of and fills one spec per
 * column. The result points into the caller's nodes and layouts, so both must outlive it.
 */
#include "diskmap/DiskMapColumnBrowserPresentation.h"

#include <algorithm>
#include <cmath>

namespace dravik {

std::vector<const DiskMapNode*> diskMapBrowserColumns(const std::vector<const DiskMapNode*>& path,
                                                      const std::vector<std::string>& openIDs) {
    std::vector<const DiskMapNode*> columns = path;
    if (path.size() < 2 || openIDs.size() <= path.size()) return columns;
    // The open ids must start with the path itself, or they belong to another way down and add
    // nothing.
    for (std::size_t i = 0; i < path.size(); ++i)
        if (openIDs[i] != path[i]->id) return columns;
    const DiskMapNode* previous = path.back();
    // Columns past the path are found by id, each among the children of the one before; the first
    // id not found ends the walk and keeps what was found. Path A, B with open ids A, B, C, D adds
    // C and D.
    for (std::size_t i = path.size(); i < openIDs.size(); ++i) {
        if (previous->children.empty()) break;
        const auto& children = previous->children;
        auto found = std::find_if(children.begin(), children.end(),
                                  [&](const DiskMapNode& child) { return child.id == openIDs[i]; });
        if (found == children.end()) break;
        previous = &*found;
        columns.push_back(previous);
    }
    return columns;
}

DiskMapColumnMetrics DiskMapColumnMetrics::of(std::size_t pathCount, std::size_t shownCount, double availableWidth,
                                              std::optional<int> measuredLeading) {
    const double width = std::isfinite(availableWidth) ? availableWidth : 0;
    DiskMapColumnMetrics m;
    m.visibleCount = pathCount >= 2 && width >= kTwoColumnWidth ? 2 : 1;
    // Two columns share the width less a 1-point divider: 801 gives 400 each, unless the minimum
    // is larger.
    m.columnWidth = std::max((width - (m.visibleCount - 1)) / m.visibleCount, kMinimumColumnWidth);
    const long long leading =
        measuredLeading ? *measuredLeading : static_cast<long long>(pathCount) - m.visibleCount;
    const long long last = static_cast<long long>(shownCount) - 1;
    // Without a measured column, a path of 4 with 2 visible leads with index 2; the outer max
    // gives 0 even when no column is shown.
    m.leadingColumn = static_cast<int>(std::max(0LL, std::min(leading, last)));
    return m;
}

DiskMapColumnBrowserPresentation presentColumnBrowser(
    const std::vector<const DiskMapNode*>& path, const std::vector<std::string>& openIDs, double availableWidth,
    std::optional<int> measuredLeading,
    const std::unordered_map<std::string, SunburstLayoutSnapshot>& columnLayouts) {
    DiskMapColumnBrowserPresentation p;
    const std::vector<const DiskMapNode*> shown = diskMapBrowserColumns(path, openIDs);
    p.metrics = DiskMapColumnMetrics::of(path.size(), shown.size(), availableWidth, measuredLeading);
    p.columns.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        DiskMapBrowserColumnSpec c;
        c.node = shown[i];
        c.index = i;
        if (i > 0 && static_cast<int>(i) == p.metrics.leadingColumn) c.backParentName = shown[i - 1]->name;
        if (i < path.size()) {
            auto found = columnLayouts.find(c.node->id);
            if (found != columnLayouts.end()) {
                c.layoutSource = DiskMapBrowserColumnSpec::LayoutSource::presentation;
                c.layout = &found->second;
            } else {
                c.layoutSource = DiskMapBrowserColumnSpec::LayoutSource::empty;
                c.layout = &SunburstLayoutSnapshot::empty();
            }
        } else {
            // Only a column sliding out gets its one ring here.
            c.layoutSource = DiskMapBrowserColumnSpec::LayoutSource::oneRing;
            // Shared ownership keeps the raw layout pointer valid when the spec is moved or
            // copied.
            c.ownedLayout = std::make_shared<const SunburstLayoutSnapshot>(*c.node, 1);
            c.layout = c.ownedLayout.get();
        }
        if (i + 1 < path.size()) c.selectedNodeID = path[i + 1]->id;
        c.hasDivider = i + 1 < shown.size();
        p.columns.push_back(std::move(c));
    }
    return p;
}

}  // namespace dravik
