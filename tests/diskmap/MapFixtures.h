/*
 * Builds the nodes and candidates that disk map tests share. Sizes are stored as given and not
 * checked against the children, so a test can build a tree whose totals disagree on purpose.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "diskmap/DiskMapNode.h"

namespace dravik::test {

// A scanned folder: id "usage://" + path, named by its last component.
inline DiskMapNode folder(const std::string& path, std::int64_t size, std::vector<DiskMapNode> children = {}) {
    DiskMapNode n;
    n.id = "usage://" + path;
    // The root is handled apart because the text after its last slash is empty.
    n.name = path == "/" ? "/" : path.substr(path.find_last_of('/') + 1);
    n.path = path;
    n.size = size;
    n.children = std::move(children);
    return n;
}

// A pseudo-node: its path is its id.
inline DiskMapNode pseudo(const std::string& id, const std::string& name, std::int64_t size,
                          std::vector<DiskMapNode> children = {}) {
    DiskMapNode n;
    n.id = id;
    n.name = name;
    n.path = id;
    n.size = size;
    n.children = std::move(children);
    return n;
}

inline ScanCandidate candidate(const std::string& path, std::int64_t size, const std::string& redactedPath = "") {
    ScanCandidate c;
    // Random, so two candidates made for the same path still count as different items.
    c.id = Uuid::random();
    c.path = path;
    // Falls back to the real path, so a test passes a redacted one just where the two must differ.
    c.redactedPath = redactedPath.empty() ? path : redactedPath;
    c.displayName = path.substr(path.find_last_of('/') + 1);
    c.size = size;
    return c;
}

// Keeps the order of the nodes, so comparing the result also checks sorting.
inline std::vector<std::string> idsOf(const std::vector<DiskMapNode>& nodes) {
    std::vector<std::string> ids;
    for (const auto& n : nodes) ids.push_back(n.id);
    return ids;
}

inline std::vector<std::int64_t> sizesOf(const std::vector<DiskMapNode>& nodes) {
    std::vector<std::int64_t> sizes;
    for (const auto& n : nodes) sizes.push_back(n.size);
    return sizes;
}

}  // namespace dravik::test
