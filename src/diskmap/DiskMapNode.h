#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/json/JsonFwd.h"

namespace dravik {

// One node of the storage map: a folder, an item or a pseudo-node (space
// that is no folder). A tree of them is a value: operations return new
// trees and may run on any thread. Children are in display order.
struct DiskMapNode {
    std::string id;
    std::string name;
    std::string path;
    std::int64_t size = 0;
    // The cleanup candidate the node stands for. Shared and never changed,
    // so copies of big trees do not copy candidates.
    std::shared_ptr<const ScanCandidate> candidate;
    std::vector<DiskMapNode> children;

    // Equal over every field, candidates by value.
    bool operator==(const DiskMapNode& other) const;

    // The first node in depth-first order whose standardised path equals
    // the standardised `path`; nothing for a relative path. A node whose
    // own path is no file-system path is not searched. The pointer is into
    // this tree.
    const DiskMapNode* node(std::string_view atPath) const;
    // Nodes without children under and including this one.
    std::int64_t leafCount() const;
    // A copy with every size multiplied by `factor` (0...1), truncated.
    DiskMapNode scaled(double factor) const;
    // The same on this tree itself, for a tree the caller owns.
    void scale(double factor);
};

// `bytes` times `factor` in double precision, truncated towards zero and
// kept within the 64-bit range; a factor of exactly 1 keeps `bytes` as is.
std::int64_t scaledByteCount(std::int64_t bytes, double factor);

void to_json(Json& j, const DiskMapNode& v);
void from_json(const Json& j, DiskMapNode& v);
// The field-ordered form of the cache and checkpoint files; the same keys.
void encodeStream(json::StreamWriter& out, const DiskMapNode& v);
void decodeStream(json::StreamReader& in, DiskMapNode& v);

// The map's sibling order: larger first, equal sizes by name in the file
// manager's order.
bool diskMapSiblingOrder(const DiskMapNode& a, const DiskMapNode& b);

}  // namespace dravik
