#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/JsonFwd.h"
#include "diskmap/DiskMapNode.h"

namespace dravik {

// The folder tree that a map checkpoint carries and the Story's folder
// archive stores: the large folders of a storage map, with the map's own
// ids ("usage://<path>" for folders, "disk://hidden/…" for hidden parts of
// the disk). A plain value; a tree is never changed once made.
struct StorageFolderSize {
    std::string id;
    std::string name;
    std::string path;
    std::int64_t bytes = 0;  // never negative in a digest or a decoded tree
    std::vector<StorageFolderSize> children;  // in the map's order

    // The digest of the map subtree at `node`: the node's id, name, path and
    // size (0 when negative), and the digests of those children, in order,
    // that hold at least `minimum` bytes, are folders or hidden parts of the
    // disk, and are neither the root's loose files nor a roll-up of small
    // folders. A dropped child takes its whole subtree with it. The walk
    // keeps its own stack, so a deep map cannot overflow a thread's stack.
    static StorageFolderSize digest(const DiskMapNode& node, std::int64_t minimum);

    bool operator==(const StorageFolderSize&) const = default;
};

// Keys "bytes", "children", "id", "name", "path", all required. Trees come
// from files anyone can edit: a negative "bytes" fails the record.
void to_json(Json& j, const StorageFolderSize& folder);
void from_json(const Json& j, StorageFolderSize& folder);

}  // namespace dravik
