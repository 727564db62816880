#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diskmap/DiskMapMove.h"
#include "diskmap/DiskMapNode.h"

namespace dravik {

// Edits a map tree after items were moved, instead of scanning again. Pure
// functions on any thread. Pseudo-nodes (free space, the hidden group, other
// volumes) are never matched, entered or resized; every level an edit
// changes is re-sorted, levels it does not touch keep their order, and
// every ancestor of a change gains or loses exactly the bytes moved (never
// going below 0).
namespace DiskMapEdit {

// The tree after each move in order: what was at `from` leaves (the whole
// node when the map has it, else at most `bytes` from the nearest folder
// that holds it) and reappears at `to` when there is one. Takes the tree
// over (pass it by move). Throws CancellationError before a move once
// `stop` is requested.
DiskMapNode applying(const std::vector<DiskMapMove>& moves, DiskMapNode tree, std::stop_token stop = {});

// `tree` without what lay at `path` (standardised), and the removed node;
// nothing removed: the tree unchanged and no node.
std::pair<DiskMapNode, std::optional<DiskMapNode>> removing(std::string_view path, std::int64_t bytes,
                                                            DiskMapNode tree);

// `node` and its subtree moved from the path prefix `from` to `to`, as
// "usage://" folders without candidates.
DiskMapNode relocated(const DiskMapNode& node, std::string_view from, std::string_view to);

// `tree` with `node` added at its path, creating the missing folder levels.
DiskMapNode inserting(DiskMapNode node, DiskMapNode tree);

// Whether `path` lies strictly inside the folder `folder` (absolute paths
// only; `path` is not standardised here).
bool contains(std::string_view folder, std::string_view path);

}  // namespace DiskMapEdit
}  // namespace dravik
