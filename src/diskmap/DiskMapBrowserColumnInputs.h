#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/ScanCandidate.h"
#include "diskmap/DiskMapHeldAction.h"
#include "diskmap/DiskMapMeasureAction.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskMapPickAction.h"
#include "diskmap/DiskMapPresentation.h"
#include "diskmap/DiskMapTrashAction.h"
#include "diskmap/SunburstLayoutSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

// What one column of the map's browser, and each of its rows, is built
// from. Pointers are non-owning: into the session's presentation, which the
// browser keeps alive for as long as it shows these inputs.
struct DiskMapBrowserColumnInputs {
    using CandidateTable = std::unordered_map<std::string, DiskMapPresentation::CandidateList>;

    const DiskMapNode* node = nullptr;
    // The tree `node` lies in, when shared: a column that keeps state for
    // its node (its row order) keeps the tree too, so a node at a reused
    // address of a new tree is never mistaken for the old one.
    std::shared_ptr<const DiskMapNode> tree;
    std::optional<std::string> backParentName;  // the back control, on the leading column only
    const SunburstLayoutSnapshot* layout = &SunburstLayoutSnapshot::empty();
    const CandidateTable* candidatesByNodeID = nullptr;
    const CandidateTable* bulkCandidatesByNodeID = nullptr;
    std::function<bool(const ScanCandidate&)> isWithheldFromBulkSelection;
    std::optional<std::string> selectedNodeID;
    std::optional<Uuid> selectedCandidateID;
    std::function<bool(const ScanCandidate&)> isSelected;
    DiskMapTrashAction trashAction;
    DiskMapPickAction pickAction;
    DiskMapMeasureAction measureAction;
    DiskMapHeldAction heldAction;
    bool isMapping = false;  // the session maps the volume
};

}  // namespace dravik
