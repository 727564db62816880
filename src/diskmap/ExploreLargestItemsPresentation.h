#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskMapPresentation.h"
#include "diskmap/ExploreMinimumSize.h"
#include "diskmap/ExploreStorageArea.h"
#include "platform/Uuid.h"

namespace dravik {

// The rows the largest-items list shows at most.
inline constexpr std::size_t kLargestItemsLimit = 200;

// The individual items of a map, biggest first: every childless node below
// `root` with a file-system path that is no aggregate, at least `minimum`
// bytes, whose name or path contains `query` (as typed, ignoring case in
// the person's locale); equal sizes in depth-first order; at most 200.
// Walks with an explicit stack, so any depth is safe. Pointers into `root`.
std::vector<const DiskMapNode*> largestItems(const DiskMapNode& root, std::int64_t minimum, const std::string& query);

// largestItems() of the last tree, minimum and query, so that a change of
// anything else (the selection) does not walk the tree again. Main thread.
class LargestItemsCache {
public:
    const std::vector<const DiskMapNode*>& items(const std::shared_ptr<const DiskMapNode>& root, std::int64_t minimum,
                                                 const std::string& query);
    // How many walks it made: what a benchmark or test reads.
    std::size_t walks() const { return m_walks; }

private:
    std::weak_ptr<const DiskMapNode> m_root;
    const DiskMapNode* m_rootAddress = nullptr;
    std::int64_t m_minimum = -1;
    std::string m_query;
    std::vector<const DiskMapNode*> m_items;
    std::size_t m_walks = 0;
};

// One row of the list.
struct LargestItemRowPresentation {
    enum class Action { none, setInCleanup, pick };

    const DiskMapNode* node = nullptr;  // into the map on show; actions use its own path bytes
    std::string name;                   // shown: invalid UTF-8 repaired
    std::string displayedPath;          // the home folder as "~", repaired
    std::optional<ExploreStorageArea> area;
    // The row's texts whole, for when the row is too narrow for them: the
    // name, the area and the path.
    std::string toolTip;
    double barWidth = 4;
    std::string sizeText;
    // What "Add to cleanup" or "Remove from cleanup" acts on.
    std::vector<ScanCandidate> candidates;
    bool inCleanup = false;
    Action action = Action::none;
    std::string actionTitle;  // empty with no third button
    std::string finderAccessibilityLabel;
    std::string mapAccessibilityLabel;
};

struct LargestItemsPresentation {
    enum class State { mapping, mapFirst, list };

    State state = State::mapFirst;
    // Without a map (`mapping`, `mapFirst`), or the card of no matches.
    std::string emptySymbol;
    std::string emptyTitle;
    std::string emptyMessage;
    // With one.
    std::string countText;
    bool nothingMatches = false;  // the card holds "Nothing matches"
    std::vector<LargestItemRowPresentation> rows;
};

// What the list is presented from, read from the model and session.
struct LargestItemsInputs {
    const DiskMapNode* root = nullptr;  // the map on show; none without one
    bool isMapping = false;
    const std::vector<const DiskMapNode*>* items = nullptr;  // largestItems() of the root
    const std::unordered_map<std::string, DiskMapPresentation::CandidateList>* bulkCandidatesByNodeID = nullptr;
    std::function<bool(const ScanCandidate&)> isWithheld;
    std::function<std::optional<ScanCandidate>(const std::string& path)> cleanupCandidate;
    std::function<bool(const std::string& path)> canPickForCleanup;
    std::set<Uuid> selectedCandidateIDs;
    DescribeStorageArea describeArea;
    std::string home;  // standardised
};

LargestItemsPresentation presentLargestItems(const LargestItemsInputs& inputs);

// A path with the home folder written as "~"; any other path unchanged.
std::string abbreviatingHome(const std::string& path, const std::string& home);
// The bar's width in points for `size` of a list whose largest item is `largest`.
double largestItemBarWidth(std::int64_t size, std::int64_t largest);

}  // namespace dravik
