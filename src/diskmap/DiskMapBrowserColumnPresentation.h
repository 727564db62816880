#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devtools/HeldFile.h"
#include "diskmap/DiskMapBrowserColumnInputs.h"

namespace dravik {

// The header of one browser column: its title or back control, its size
// and the node's actions.
struct DiskMapColumnHeaderPresentation {
    std::string title;  // the node's name, truncated in the middle when shown
    bool hasBack = false;
    std::string titleTip;  // "Back to <parent>" with a back control, else the whole name
    std::string backAccessibilityLabel;
    std::string sizeText;
    bool showsUninstall = false;
    std::string uninstallTitle;
    std::string uninstallTip;
    bool showsMeasureAgain = false;
    bool showsEmptyTrash = false;
    std::string emptyTrashTitle;
    bool emptyTrashEnabled = false;
    std::string emptyTrashTip;
};

// A confirmation: a title, a message, a cancel button that only closes it
// and a destructive button.
struct DiskMapAlertTexts {
    std::string title;
    std::string message;
    std::string cancelTitle;
    std::string confirmTitle;
};

// What fills a column below its header.
struct DiskMapColumnContent {
    enum class Kind { heldPrompt, protectedPanel, mappingPanel, nothingInside, list };
    Kind kind = Kind::list;
    std::optional<HeldFile> heldFile;  // with heldPrompt
};

// The texts of a panel that stands in for a list (symbol, title, detail and,
// for the protected-space panel, the measure button's title).
struct DiskMapColumnPanelTexts {
    std::string symbol;
    std::string title;
    std::string detail;
    std::string buttonTitle;
};

DiskMapColumnHeaderPresentation presentColumnHeader(const DiskMapBrowserColumnInputs& inputs);
DiskMapAlertTexts emptyTrashAlert(const DiskMapNode& node);
DiskMapColumnContent columnContent(const DiskMapBrowserColumnInputs& inputs);
DiskMapColumnPanelTexts columnPanelTexts(DiskMapColumnContent::Kind kind);

// The rank of a pseudo-child in a column's list: free space, other used
// space, the Trash, then every other pseudo-node; none for other children.
std::optional<int> pseudoChildRank(const DiskMapNode& child);
// The measured residual node that offers measuring (no unfinished name).
bool offersMeasuring(const DiskMapNode& node, const DiskMapMeasureAction& measure);

// A column's list: pseudo-children by rank (stable), a divider when both
// kinds are present, then the other children in their order. Built once per
// node: a column whose node is unchanged keeps it across rebuilds.
class DiskMapColumnRows {
public:
    DiskMapColumnRows() = default;
    explicit DiskMapColumnRows(const DiskMapNode* node);

    const DiskMapNode* node() const { return m_node; }
    std::size_t size() const { return m_rows.size(); }
    // The row's node; null for the divider.
    const DiskMapNode* at(std::size_t row) const { return m_rows[row]; }
    bool hasDivider() const { return m_hasDivider; }
    // The row index of a child, if listed.
    std::optional<std::size_t> rowOf(const std::string& id) const;

private:
    const DiskMapNode* m_node = nullptr;
    std::vector<const DiskMapNode*> m_rows;
    bool m_hasDivider = false;
};

}  // namespace dravik
