#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diskmap/OverviewStorageKind.h"
#include "storage/OverviewStorageKindLabels.h"
#include "storage/PathPieces.h"
#include "storage/StorageAreaContext.h"

namespace dravik {

// The path rules of the Overview's storage areas: which area a path's bytes
// belong to, which owner holds them, and under which folder they are listed.
// Pure functions; any thread may call them.

// The area of a path; every path has exactly one.
OverviewStorageKind classify(const PathPieces& pieces);
OverviewStorageKind classify(std::string_view path, const StorageAreaContext& context);

// The owner of a path's bytes within `kind` (normally the path's own area);
// never empty.
std::string ownerName(OverviewStorageKind kind, const PathPieces& pieces);
std::string ownerName(OverviewStorageKind kind, std::string_view path, const StorageAreaContext& context);

// The folder under which an owner's bytes from this path are listed, in the
// path's own case; none for a path that does not begin with "/".
std::optional<std::string> locationRoot(OverviewStorageKind kind, const PathPieces& pieces);
std::optional<std::string> locationRoot(OverviewStorageKind kind, std::string_view path,
                                        const StorageAreaContext& context);

// A path's area and its one-line label: the owner and the area's title
// ("Slack · Applications"), or the title alone for a generic owner.
struct StorageAreaLabel {
    OverviewStorageKind kind = OverviewStorageKind::system;
    std::string label;
    bool operator==(const StorageAreaLabel&) const = default;
};
StorageAreaLabel describe(std::string_view path, const StorageAreaContext& context);

// The label with the area's colour, as the storage map's largest items show it.
struct StorageAreaDescription {
    std::string label;
    OverviewStorageColor color;
};
StorageAreaDescription describeArea(std::string_view path, const StorageAreaContext& context);

// A location root that is a home folder: the users folder and one piece more,
// compared in the case it is written.
bool isHomeFolder(std::string_view root, const StorageAreaContext& context);

}  // namespace dravik
