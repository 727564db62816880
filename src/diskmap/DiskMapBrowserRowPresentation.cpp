/*
 * Works out what one row shows and offers for a map node. presentBrowserRow() gathers the
 * candidates, settles the checkbox's state and click action, derives symbol and colour from that
 * state, and then fills in icon, texts, menu and selection. The bulk candidates decide what a
 * click does, while the full candidate list helps decide whether a tick may stand for the whole
 * row. The result keeps a pointer to the node, which must outlive it.
 */
#include "diskmap/DiskMapBrowserRowPresentation.h"

#include <algorithm>

#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "diskmap/DiskMapBrowserColumnPresentation.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/DiskMapTree.h"

namespace dravik {
namespace {

// Returns a reference to avoid copying the list, so a missing table or id needs a lasting empty
// list to refer to. The reference is good only while the table keeps its entry.
const DiskMapPresentation::CandidateList& entry(const DiskMapBrowserColumnInputs::CandidateTable* table,
                                                const std::string& id) {
    static const DiskMapPresentation::CandidateList none;
    if (!table) return none;
    auto found = table->find(id);
    return found == table->end() ? none : found->second;
}

// The last path component without its extension: "Example" for ".../Example.app".
std::string appName(const std::string& path) {
    std::string_view last = path;
    while (last.size() > 1 && last.back() == '/') last.remove_suffix(1);
    if (auto slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    // Only the last extension goes: "Example.2.app" gives "Example.2". A dot in first place is no
    // extension, so ".tool" stays whole.
    if (auto dot = last.rfind('.'); dot != std::string_view::npos && dot > 0) last = last.substr(0, dot);
    return std::string(last);
}

// Whether the selection takes the whole of `node`: every candidate in it is
// selected (the withheld and the Trash's included) and either one of them
// is the row's own item or their sizes fill the row.
bool wholeRowSelected(const DiskMapBrowserColumnInputs& in, const DiskMapNode& node,
                      const DiskMapPresentation::CandidateList& candidates) {
    // Two buffers are used because a view may point into the buffer passed with it; sharing one
    // could overwrite rowPath inside the loop.
    std::string rowStorage, storage;
    const std::string_view rowPath = PathRules::standardizedView(node.path, rowStorage);
    bool ownItem = false;
    std::int64_t bytes = 0;
    for (const auto& c : candidates) {
        // An empty entry neither blocks the full tick nor adds to the size.
        if (!c) continue;
        // One unselected candidate settles the answer, and without a selection callback nothing
        // counts as selected.
        if (!in.isSelected || !in.isSelected(*c)) return false;
        ownItem = ownItem || PathRules::standardizedView(c->path, storage) == rowPath;
        // The saturating sum stays at the limit instead of overflowing, so the comparison below
        // still holds.
        bytes = saturatingAdd(bytes, c->size);
    }
    // For a row of 100 bytes, selected candidates of 60 and 40 fill it; 60 and 30 do not, unless
    // one of them has the row's own path.
    return ownItem || bytes >= node.size;
}

}  // namespace

// An empty bulk list is answered first, whatever the state. Otherwise the count covers all bulk
// candidates, selected or not, and both none and partial get the "Add" text.
std::string collectionHelp(const DiskMapNode& node, std::size_t n, DiskMapCollectionState state,
                           bool hasOwnCandidates) {
    if (n == 0)
        return hasOwnCandidates ? "Open " + node.name + " to pick its items one at a time"
                                : "No cleanup items are available in " + node.name;
    if (state == DiskMapCollectionState::all) return "Remove the cleanup items in " + node.name + " from cleanup";
    return "Add " + SharedFormatters::shared().count(static_cast<std::int64_t>(n)) +
           (n == 1 ? " cleanup item in " : " cleanup items in ") + node.name + " to cleanup";
}

// Makes the same choices as collectionHelp() but leaves out the number, so it needs only to know
// whether there are bulk candidates.
std::string collectionAccessibilityLabel(const DiskMapNode& node, DiskMapCollectionState state,
                                         bool hasBulkCandidates, bool hasOwnCandidates) {
    if (!hasBulkCandidates)
        return hasOwnCandidates ? "Open " + node.name + " to pick its items one at a time"
                                : "No selectable cleanup items in " + node.name;
    if (state == DiskMapCollectionState::all) return "Remove cleanup items in " + node.name + " from cleanup";
    return "Add cleanup items in " + node.name + " to cleanup";
}

// A pseudo-node that matches none of these tests also gets nothing, and presentBrowserRow() then
// falls back to the folder or document icon.
std::optional<std::string> capacityIcon(const DiskMapNode& node) {
    if (node.id.starts_with("trash://")) return "trash.fill";
    if (node.id.starts_with("disk://hidden/residual")) return "lock.fill";
    if (node.id.starts_with("disk://hidden/held")) return "hourglass";
    if (node.id == "disk://available") return "internaldrive";
    if (node.id == "disk://other-used") return "chart.pie.fill";
    return std::nullopt;
}

// The id is tested before the children, so a Trash node with items in it is still called "Trash"
// and not "folder".
std::string itemKind(const DiskMapNode& node) {
    if (node.id.starts_with("trash://")) return "Trash";
    if (node.id.starts_with("disk://")) return "disk capacity";
    return node.children.empty() ? "mapped area" : "folder";
}

// Splits nodes in the same order as itemKind(), which keeps the spoken hint in line with the
// spoken kind.
std::string accessibilityHint(const DiskMapNode& node) {
    if (node.id.starts_with("trash://")) return "Shows the items in the Trash on this disk.";
    if (node.id.starts_with("disk://")) return "Shows this portion of disk capacity.";
    return node.children.empty() ? "Shows this mapped area." : "Opens this folder in the storage map.";
}

// Selection takes precedence over hover in both appearances. A dark row at rest keeps a faint tint
// of 0.18, while a light one is fully transparent.
Rgba diskMapRowBackground(bool isSelected, bool isHovered, Appearance appearance) {
    const Rgba soft = resolve(TXColor::accentSoft, appearance);
    if (appearance == Appearance::dark) {
        if (isSelected) return soft.opacity(0.56);
        if (isHovered) return soft.opacity(0.3);
        return soft.opacity(0.18);
    }
    if (isSelected) return soft;
    if (isHovered) return resolve(TXColor::surfaceRaised, appearance).opacity(0.82);
    return soft.opacity(0);
}

DiskMapBrowserRowPresentation presentBrowserRow(const DiskMapBrowserColumnInputs& in, const DiskMapNode& node,
                                                bool vibrant) {
    using State = DiskMapCollectionState;
    DiskMapBrowserRowPresentation r;
    r.node = &node;
    // The column's list for this node is filtered by the withholding rule, so it can come out
    // empty although the node has candidates.
    r.bulkCandidates = DiskMapPresentation::bulkCandidates(entry(in.bulkCandidatesByNodeID, node.id), node,
                                                           in.isWithheldFromBulkSelection);
    r.isPseudo = node.id.starts_with("disk://") || node.id.starts_with("trash://");
    // Pseudo-nodes and aggregates are ruled out before the callback is asked, so it isn't asked
    // about their paths.
    r.ownPathPickable = !r.isPseudo && !DiskMapHierarchy::isAggregate(node) && in.pickAction.canPick &&
                        in.pickAction.canPick(node.path);
    // Taken from the full table. Candidates here with an empty bulk list mean that items can only
    // be picked one at a time after opening the row.
    const bool hasOwnCandidates = !entry(in.candidatesByNodeID, node.id).empty();
    const std::string addText = (node.children.empty() ? "Add " : "Add all of ") + node.name + " to cleanup";

    // Picking by path is the fallback for a row without candidates of either kind. If there are
    // only candidates outside the bulk list, the other branch leaves the checkbox unavailable and
    // its help says to open the row.
    if (r.ownPathPickable && r.bulkCandidates.empty() && !hasOwnCandidates) {
        r.state = State::none;
        r.checkboxAction = DiskMapBrowserRowPresentation::CheckboxAction::pickPath;
        r.checkboxHelp = addText;
        r.checkboxLabel = addText;
    } else {
        // What a click does follows the bulk candidates alone: all of them
        // selected, it takes them out.
        State clickState = State::unavailable;
        // With an empty list both states stay unavailable. The guard also keeps zero selected out
        // of zero from being judged at all.
        if (!r.bulkCandidates.empty()) {
            const std::size_t k = static_cast<std::size_t>(
                std::count_if(r.bulkCandidates.begin(), r.bulkCandidates.end(),
                              [&](const auto& c) { return in.isSelected && in.isSelected(*c); }));
            // Of three bulk candidates, none selected gives none, two give partial and three give
            // all.
            clickState = k == 0 ? State::none : k == r.bulkCandidates.size() ? State::all : State::partial;
            // A full tick says the whole row is in the cleanup; a folder of
            // which only some items are shows the mixed state.
            r.state = clickState == State::all && !wholeRowSelected(in, node, entry(in.candidatesByNodeID, node.id))
                          ? State::partial
                          : clickState;
        }
        // None and partial both lead to select. Unavailable gets the same value, but
        // checkboxEnabled is false for it.
        r.checkboxAction = clickState == State::all ? DiskMapBrowserRowPresentation::CheckboxAction::deselect
                                                    : DiskMapBrowserRowPresentation::CheckboxAction::select;
        // The texts follow clickState, not the displayed state, so that they describe what the
        // click will do.
        r.checkboxHelp = collectionHelp(node, r.bulkCandidates.size(), clickState, hasOwnCandidates);
        r.checkboxLabel = collectionAccessibilityLabel(node, clickState, !r.bulkCandidates.empty(), hasOwnCandidates);
    }
    // Unavailable and none share the empty square and differ only in colour.
    switch (r.state) {
        case State::unavailable: r.checkboxSymbol = "square", r.checkboxColor = TXColor::tertiary; break;
        case State::none: r.checkboxSymbol = "square", r.checkboxColor = TXColor::secondary; break;
        case State::partial: r.checkboxSymbol = "minus.square.fill", r.checkboxColor = TXColor::accentDeep; break;
        case State::all: r.checkboxSymbol = "checkmark.square.fill", r.checkboxColor = TXColor::accentDeep; break;
    }
    r.checkboxEnabled = r.state != State::unavailable;
    r.checkboxVisible = !r.isPseudo;

    // The layout may be absent or hold no segment for this node. The dot's colour then comes from
    // the path, and `vibrant` has no effect on it.
    const SunburstSegment* segment = nullptr;
    if (in.layout) {
        auto found = in.layout->segmentsByID().find(node.id);
        if (found != in.layout->segmentsByID().end()) segment = &found->second;
    }
    r.dotColor = segment ? DiskMapPalette::color(*segment, vibrant) : DiskMapPalette::color(node.path);
    r.icon = capacityIcon(node).value_or(node.children.empty() ? "doc.fill" : "folder.fill");
    r.nameColor = r.isPseudo ? TXColor::secondary : TXColor::text;
    r.sizeText = SharedFormatters::shared().bytes(node.size);
    // A row without children can still lead to a column with something in it: the measure panel or
    // the prompt for a held file.
    r.showsChevron = !node.children.empty() || offersMeasuring(node, in.measureAction) ||
                     node.id.starts_with("disk://hidden/held/");
    const auto explanation = DiskMapTree::explanation(node);
    r.help = explanation ? std::string(*explanation) : node.name;
    r.accessibilityLabel = node.name;
    r.accessibilityValue = r.sizeText + ", " + itemKind(node);
    r.accessibilityHint = accessibilityHint(node);

    using Entry = DiskMapBrowserRowPresentation::MenuEntry;
    // Independent of the checkbox: a row whose box is unavailable or works through bulk candidates
    // can still offer its own path here. Entries appear in the order they are added.
    if (r.ownPathPickable)
        r.menu.push_back({Entry::Action::pick,
                          (node.children.empty() ? "Add " : "Add All of ") + node.name + " to Cleanup",
                          "checkmark.square"});
    if (in.pickAction.canUninstall && in.pickAction.canUninstall(node.path))
        r.menu.push_back({Entry::Action::uninstall, "Uninstall " + appName(node.path) + "…", "trash"});
    // The entry is left out while a measurement is running, although the chevron stays.
    if (offersMeasuring(node, in.measureAction) && in.measureAction.status != ProtectedSpaceStatus::measuring)
        r.menu.push_back({Entry::Action::measure, "Measure with Admin Password…", "lock.open"});

    // A selected candidate gives its row the selected background only; the outline needs the node
    // itself to be selected.
    r.isSelectedNode = in.selectedNodeID && *in.selectedNodeID == node.id;
    r.isSelected = r.isSelectedNode ||
                   (in.selectedCandidateID && node.candidate && node.candidate->id == *in.selectedCandidateID);
    return r;
}

}  // namespace dravik
