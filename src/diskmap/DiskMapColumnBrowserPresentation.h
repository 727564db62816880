#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "diskmap/DiskMapNode.h"
#include "diskmap/SunburstLayoutSnapshot.h"

namespace dravik {

// The columns the map's column browser shows: one per node of the path,
// then those of `openIDs` beyond the path that are still sliding out, each
// looked up among the previous column's children (the walk stops at the
// first id not found). Pointers into the path's tree.
std::vector<const DiskMapNode*> diskMapBrowserColumns(const std::vector<const DiskMapNode*>& path,
                                                      const std::vector<std::string>& openIDs);

// How the browser lays its columns out for a width.
struct DiskMapColumnMetrics {
    static constexpr double kMinimumColumnWidth = 340;
    static constexpr double kTwoColumnWidth = 681;

    int visibleCount = 1;
    double columnWidth = kMinimumColumnWidth;  // each column, without its 1-point divider
    int leadingColumn = 0;

    // A non-finite width counts as 0. `measuredLeading` is the leading
    // column last measured from the scroll position, none before any.
    static DiskMapColumnMetrics of(std::size_t pathCount, std::size_t shownCount, double availableWidth,
                                   std::optional<int> measuredLeading);
    bool operator==(const DiskMapColumnMetrics&) const = default;
};

// One shown column, as the browser hands it to the column.
struct DiskMapBrowserColumnSpec {
    enum class LayoutSource { presentation, empty, oneRing };

    const DiskMapNode* node = nullptr;
    std::size_t index = 0;
    // The leading column, when it is not the first, names the one before it.
    std::optional<std::string> backParentName;
    LayoutSource layoutSource = LayoutSource::empty;
    // The presentation's layout, SunburstLayoutSnapshot::empty(), or the one
    // ring made here for a column sliding out (owned by `ownedLayout`).
    const SunburstLayoutSnapshot* layout = nullptr;
    std::shared_ptr<const SunburstLayoutSnapshot> ownedLayout;
    // The child that leads to the next path column; none on the last path
    // column and on columns sliding out.
    std::optional<std::string> selectedNodeID;
    bool hasDivider = false;  // a 1-point divider follows
};

// The browser without its widgets: the shown columns and how each is built.
struct DiskMapColumnBrowserPresentation {
    DiskMapColumnMetrics metrics;
    std::vector<DiskMapBrowserColumnSpec> columns;
};

// Layouts are taken from `columnLayouts` (never computed), except the one
// ring of a column sliding out.
DiskMapColumnBrowserPresentation presentColumnBrowser(
    const std::vector<const DiskMapNode*>& path, const std::vector<std::string>& openIDs, double availableWidth,
    std::optional<int> measuredLeading,
    const std::unordered_map<std::string, SunburstLayoutSnapshot>& columnLayouts);

}  // namespace dravik
