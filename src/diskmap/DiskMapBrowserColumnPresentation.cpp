#include "diskmap/DiskMapBrowserColumnPresentation.h"

#include <algorithm>

#include "core/SharedFormatters.h"
#include "diskmap/DiskMapTree.h"

namespace dravik {
namespace {

constexpr std::string_view kResidualID = "disk://hidden/residual";
constexpr std::string_view kHeldPrefix = "disk://hidden/held/";

bool isPseudo(const DiskMapNode& node) { return node.id.starts_with("disk://") || node.id.starts_with("trash://"); }

}  // namespace

// The header, the column content and the browser rows all ask this one test, which keeps button,
// panel, chevron and menu in agreement about when measuring is on offer.
bool offersMeasuring(const DiskMapNode& node, const DiskMapMeasureAction& measure) {
    return measure.isAvailable && node.id == kResidualID && !DiskMapTree::isUnfinishedResidualName(node.name);
}

DiskMapColumnHeaderPresentation presentColumnHeader(const DiskMapBrowserColumnInputs& in) {
    const DiskMapNode& node = *in.node;
    DiskMapColumnHeaderPresentation h;
    h.title = node.name;
    h.hasBack = in.backParentName.has_value();
    if (h.hasBack) {
        h.titleTip = "Back to " + *in.backParentName;
        h.backAccessibilityLabel = h.titleTip;
    } else {
        h.titleTip = node.name;
    }
    h.sizeText = SharedFormatters::shared().bytes(node.size);
    // The callback may be unset, so its presence is tested before it is called.
    h.showsUninstall = in.pickAction.canUninstall && in.pickAction.canUninstall(node.path);
    if (h.showsUninstall) {
        h.uninstallTitle = "Uninstall…";
        h.uninstallTip = "Move " + node.name + " and the data it keeps to the Trash";
    }
    // A residual with no children gets the measure panel from columnContent() instead, so the two
    // offers exclude each other.
    h.showsMeasureAgain = offersMeasuring(node, in.measureAction) && !node.children.empty();
    // Visible and enabled are separate: while the Trash is being emptied the button stays,
    // disabled, with its "Emptying…" title.
    h.showsEmptyTrash = node.id.starts_with("trash://") && static_cast<bool>(in.trashAction.empty);
    if (h.showsEmptyTrash) {
        h.emptyTrashTitle = in.trashAction.isEmptying ? "Emptying…" : "Empty Trash";
        h.emptyTrashEnabled = !in.trashAction.isEmptying && in.trashAction.isAvailable;
        h.emptyTrashTip = "Permanently delete everything in the Trash";
    }
    return h;
}

DiskMapAlertTexts emptyTrashAlert(const DiskMapNode& node) {
    return {"Permanently empty all Trash?",
            "This deletes the " + SharedFormatters::shared().bytes(node.size) +
                " in this disk’s Trash and everything else in the Trash, including this computer’s. This cannot be "
                "undone.",
            "Cancel", "Empty Trash"};
}

DiskMapColumnContent columnContent(const DiskMapBrowserColumnInputs& in) {
    const DiskMapNode& node = *in.node;
    using Kind = DiskMapColumnContent::Kind;
    // This comes before the child test, so a held node with a file shows its prompt even if it has
    // children. When the callback yields no file, the node falls through to the general rules
    // below.
    if (node.id.starts_with(kHeldPrefix) && in.heldAction.file) {
        if (auto file = in.heldAction.file(node.id)) return {Kind::heldPrompt, std::move(file)};
    }
    // Children win over measuring: a residual that has been broken down shows its list, and only a
    // bare one shows the panel.
    if (!node.children.empty()) return {Kind::list, std::nullopt};
    if (offersMeasuring(node, in.measureAction)) return {Kind::protectedPanel, std::nullopt};
    // Tested before the last case so that a node still without children during a scan isn't
    // reported as having nothing inside.
    if (in.isMapping) return {Kind::mappingPanel, std::nullopt};
    return {Kind::nothingInside, std::nullopt};
}

DiskMapColumnPanelTexts columnPanelTexts(DiskMapColumnContent::Kind kind) {
    using Kind = DiskMapColumnContent::Kind;
    switch (kind) {
        case Kind::protectedPanel:
            return {"lock.fill", "Locked by the system",
                    "Your admin password lets Dravik see what fills it. It only reads sizes.", "Measure…"};
        case Kind::mappingPanel: return {"", "Finding folders…", "They appear here as they’re measured.", ""};
        case Kind::nothingInside:
            return {"folder", "Nothing inside", "This folder has no measured contents in the current map.", ""};
        // These two kinds have no fixed panel and end in four empty strings. Naming them instead
        // of using a default label lets a compiler that checks enum switches point out a new kind.
        case Kind::heldPrompt:
        case Kind::list: break;
    }
    return {};
}

std::optional<int> pseudoChildRank(const DiskMapNode& child) {
    if (!isPseudo(child)) return std::nullopt;
    if (child.id == "disk://available") return 0;
    if (child.id == "disk://other-used") return 1;
    if (child.id.starts_with("trash://")) return 2;
    return 3;
}

// A null node leaves the list empty, the same state as a default-constructed object.
DiskMapColumnRows::DiskMapColumnRows(const DiskMapNode* node) : m_node(node) {
    if (!node) return;
    std::vector<std::pair<int, const DiskMapNode*>> pseudo;
    std::vector<const DiskMapNode*> others;
    others.reserve(node->children.size());
    // The loop variable must be a reference, since the addresses of the children themselves are
    // kept.
    for (const DiskMapNode& child : node->children) {
        // This tests whether a rank exists, not its value, so rank 0 still counts as a
        // pseudo-child.
        if (auto rank = pseudoChildRank(child))
            pseudo.emplace_back(*rank, &child);
        else
            others.push_back(&child);
    }
    // Only ranks are compared, so pseudo-children of equal rank rely on the stable sort to keep
    // their order. Children A, Trash, available, B become available, Trash, divider, A, B: five
    // rows for four children.
    std::stable_sort(pseudo.begin(), pseudo.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_rows.reserve(node->children.size() + 1);
    for (const auto& entry : pseudo) m_rows.push_back(entry.second);
    m_hasDivider = !pseudo.empty() && !others.empty();
    if (m_hasDivider) m_rows.push_back(nullptr);
    m_rows.insert(m_rows.end(), others.begin(), others.end());
}

// The index counts the divider, so A in a list of available, Trash, divider, A is row 3. The
// divider's null entry has to be skipped before its id is read.
std::optional<std::size_t> DiskMapColumnRows::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] && m_rows[i]->id == id) return i;
    return std::nullopt;
}

}  // namespace dravik
