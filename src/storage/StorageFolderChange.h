#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/StorageFolderSize.h"

namespace dravik {

// A folder that grew or shrank between two folder trees of one volume.
struct StorageFolderChange {
    // The folder's id, or its id + "#elsewhere" for the part of its change
    // that none of its listed subfolders explains.
    std::string id;
    std::string name;
    std::string path;
    std::int64_t bytes = 0;  // negative: shrank or vanished
    bool isElsewhere = false;

    // The difference of two trees, the roots taken as the same folder. A
    // change is reported at the deepest folder that alone changed by at
    // least |minimum|, and at each level the rest that such subfolders leave
    // unexplained is reported once as "#elsewhere"; the root is never listed
    // by its own change. Children are matched by id (the first of siblings
    // that share an id; each id is visited once). Sorted by larger |bytes|
    // first, equal magnitudes by path in byte order. Sums saturate, and the
    // walk keeps its own stack, so a damaged or deep tree neither overflows
    // a counter nor a thread's stack.
    static std::vector<StorageFolderChange> between(const StorageFolderSize& older, const StorageFolderSize& newer,
                                                    std::int64_t minimum);

    bool operator==(const StorageFolderChange&) const = default;
};

}  // namespace dravik
