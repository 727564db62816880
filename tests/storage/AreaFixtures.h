#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "diskmap/DiskMapNode.h"
#include "storage/StorageAreaContext.h"

namespace dravik::test {

// The layout the area rules were written for: homes in "/Users".
inline const StorageAreaContext& usersLayout() {
    static const StorageAreaContext context(std::string("/Users"));
    return context;
}

// A measured folder or item of a map at `path`.
inline DiskMapNode mapNode(std::string path, std::int64_t size, std::vector<DiskMapNode> children = {}) {
    DiskMapNode n;
    n.id = "usage://" + path;
    const auto slash = path.find_last_of('/');
    n.name = slash == std::string::npos ? path : path.substr(slash + 1);
    n.path = std::move(path);
    n.size = size;
    n.children = std::move(children);
    return n;
}

}  // namespace dravik::test
