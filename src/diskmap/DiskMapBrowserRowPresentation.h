#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/Appearance.h"
#include "design/Rgba.h"
#include "design/TXColor.h"
#include "diskmap/DiskMapBrowserColumnInputs.h"

namespace dravik {

// The state of a browser row's checkbox.
enum class DiskMapCollectionState { unavailable, none, partial, all };

// One row of a browser column: a node of the map with its checkbox, dot,
// icon, name, size, chevron, texts and context menu.
struct DiskMapBrowserRowPresentation {
    enum class CheckboxAction { pickPath, select, deselect };
    struct MenuEntry {
        enum class Action { pick, uninstall, measure };
        Action action;
        std::string title;
        std::string symbol;
        bool operator==(const MenuEntry&) const = default;
    };

    const DiskMapNode* node = nullptr;
    DiskMapPresentation::CandidateList bulkCandidates;
    bool isPseudo = false;
    bool ownPathPickable = false;

    // The checkbox.
    DiskMapCollectionState state = DiskMapCollectionState::unavailable;
    CheckboxAction checkboxAction = CheckboxAction::select;
    std::string checkboxSymbol;
    TXColor checkboxColor = TXColor::tertiary;
    bool checkboxEnabled = false;
    bool checkboxVisible = true;  // transparent, and absent from accessibility, on pseudo rows
    std::string checkboxHelp;
    std::string checkboxLabel;

    // The main button.
    Rgba dotColor;
    std::string icon;
    TXColor nameColor = TXColor::text;
    std::string sizeText;
    bool showsChevron = false;
    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHint;

    std::vector<MenuEntry> menu;
    bool isSelectedNode = false;  // leads to the next column: outlined
    bool isSelected = false;      // the selected background
};

// `vibrant` in the dark appearance (the dot's colour follows it).
DiskMapBrowserRowPresentation presentBrowserRow(const DiskMapBrowserColumnInputs& inputs, const DiskMapNode& node,
                                                bool vibrant);

// The checkbox texts when it selects bulk candidates (or has none).
std::string collectionHelp(const DiskMapNode& node, std::size_t candidateCount, DiskMapCollectionState state,
                           bool hasOwnCandidates);
std::string collectionAccessibilityLabel(const DiskMapNode& node, DiskMapCollectionState state,
                                         bool hasBulkCandidates, bool hasOwnCandidates);
// A symbol for pseudo-nodes; none for ordinary nodes.
std::optional<std::string> capacityIcon(const DiskMapNode& node);
std::string itemKind(const DiskMapNode& node);
std::string accessibilityHint(const DiskMapNode& node);
// The row's background for its selection, its hover and the appearance.
Rgba diskMapRowBackground(bool isSelected, bool isHovered, Appearance appearance);

}  // namespace dravik
