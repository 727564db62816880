#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ScanSnapshot.h"
#include "diskmap/OverviewStorageKind.h"

namespace dravik {

// The Overview page's storage areas of one map, carried unchanged from the
// map worker through the map session to the Overview. The records live here
// because the map worker and session carry them; the rules that build them
// from a map are the storage overview's (src/storage).

// One area's figures; identified by its kind.
struct OverviewStorageItem {
    OverviewStorageKind kind = OverviewStorageKind::system;
    std::int64_t bytes = 0;
    // Newer minus older of the applied comparison; absent without one.
    std::optional<std::int64_t> delta;

    OverviewStorageKind id() const { return kind; }
    bool operator==(const OverviewStorageItem&) const = default;
};

// One location of an owner; identified by its path, the remainder by
// kRemainderID.
struct OverviewStorageOwnerDetail {
    std::string label;  // folder name, "Home folder", the owner's name or "Everything else"
    std::string path;   // absolute root of the location; empty for the remainder
    std::int64_t bytes = 0;
    bool isRemainder = false;

    // A NUL then "remainder": no path can be it. Ten bytes, so it is built
    // with an explicit length.
    static inline const std::string kRemainderID{"\0remainder", 10};

    const std::string& id() const { return isRemainder ? kRemainderID : path; }
    bool operator==(const OverviewStorageOwnerDetail&) const = default;
};

// One owner within an area; identified by its name.
struct OverviewStorageOwner {
    std::string name;  // the owner's name, or "Everything else" for the remainder
    std::int64_t bytes = 0;
    std::vector<OverviewStorageOwnerDetail> details;  // largest first
    bool isRemainder = false;

    const std::string& id() const { return name; }
    // The one detail that holds at least 95 % of the owner; none when there
    // are several, or the only one is the remainder or holds less.
    std::optional<OverviewStorageOwnerDetail> soleLocation() const;
    bool operator==(const OverviewStorageOwner&) const = default;
};

struct OverviewStorageInventory {
    StorageSnapshot storage;
    // One item per area, largest first (empty unless the storage rules are installed).
    std::vector<OverviewStorageItem> items;
    // The owners of every area, largest first.
    std::map<OverviewStorageKind, std::vector<OverviewStorageOwner>> owners;

    // The first item of `kind`; 0 bytes and no change when there is none.
    OverviewStorageItem item(OverviewStorageKind kind) const;
    bool operator==(const OverviewStorageInventory&) const = default;
};

}  // namespace dravik
