#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/DiskMapAccessLevel.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "devtools/HeldFile.h"
#include "devtools/ProtectedSpacePart.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskMapPresentation.h"
#include "platform/VolumeInfo.h"

namespace dravik {

// The builds behind every presentation of the map worker. They keep no
// state: the worker passes what it holds (its volume, the parts of its
// protected-space measurement, its held files, its selected node). Each
// throws CancellationError at its next check once `stop` is requested:
// between steps and inside every loop over candidates, rows and nodes.

// The whole map (from `inventory`, or from the candidates alone while
// `inventory` is nullptr) and its presentation around `selectedNodeID`.
DiskMapPresentation makePresentation(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                                     const DiskMapInventorySnapshot* inventory, DiskMapAccessLevel accessLevel,
                                     bool inventoryIsNormalized, const StorageVolume& volume,
                                     const std::vector<ProtectedSpacePart>& protectedSpace,
                                     const std::vector<HeldFile>& heldFiles, const std::string& selectedNodeID,
                                     std::stop_token stop = {}, const VolumeInfo& volumes = VolumeInfo::system());

// The presentation of a completed `root` (taken over) around
// `selectedNodeID`; the root itself when that id is gone.
DiskMapPresentation makePresentation(DiskMapNode root, const std::vector<ScanCandidate>& candidates,
                                     const StorageSnapshot& storage, DiskMapAccessLevel accessLevel,
                                     const std::string& selectedNodeID, std::stop_token stop = {});
// The same around a root already shared (a presentation's), without
// copying the tree.
DiskMapPresentation makePresentation(std::shared_ptr<const DiskMapNode> root,
                                     const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                                     DiskMapAccessLevel accessLevel, const std::string& selectedNodeID,
                                     std::stop_token stop = {});

// The nodes from `from` down to the node `targetID` (pointers into `from`);
// a plain leaf ends the path at its parent, a held file or a final residual
// at itself. Nothing when no node has that id.
std::optional<std::vector<const DiskMapNode*>> folderPath(std::string_view targetID, const DiskMapNode& from,
                                                          std::stop_token stop = {});

}  // namespace dravik
