#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diskmap/DiskMapNode.h"

namespace dravik {

// Rules on the folder levels of a map tree. Pure functions.
namespace DiskMapHierarchy {

// Nodes that stand for space rather than one folder: "disk://" pseudo-nodes,
// the "Other folders" summaries and the volume root's own files.
bool isAggregate(const DiskMapNode& node);
// The summary of a folder's smaller subfolders ("Other folders").
bool isOtherFolders(const DiskMapNode& node);

// The pieces of an absolute path, empty pieces dropped; nothing for a
// relative path or one with a "." or ".." piece.
std::optional<std::vector<std::string>> physicalComponents(std::string_view path);

// Puts every child that belongs several levels deeper under its folder,
// creating the missing folder levels, and sorts each level.
DiskMapNode restoreChildren(const DiskMapNode& node);
// The same on a tree the caller hands over.
DiskMapNode restoreChildren(DiskMapNode&& node);

}  // namespace DiskMapHierarchy
}  // namespace dravik
