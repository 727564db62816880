#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/StorageAreaContext.h"

namespace dravik {

// The derived values of one path that the area, owner, location and domain
// rules test, made once per path. The leading pieces that spell the users
// folder (StorageAreaContext) count as one piece, the rules' "users".
//
// Holds views into the path it was made from (which must outlive it) and
// into its own lower-cased copy, so it can be neither copied nor moved.
class PathPieces {
public:
    PathPieces(std::string_view path, const StorageAreaContext& context);
    PathPieces(const PathPieces&) = delete;
    PathPieces& operator=(const PathPieces&) = delete;

    std::string_view path;  // as given
    std::string lower;      // lower-cased path
    // The pieces of `lower` and of `path` (case kept), empty ones dropped;
    // the users folder is one piece of each.
    std::vector<std::string_view> parts;
    std::vector<std::string_view> originals;
    bool inUsersFolder = false;  // parts[0] is the users folder
    std::optional<std::string_view> homeChild;     // the folder directly in a home
    std::optional<std::string_view> libraryChild;  // the folder directly in a home's Library
    // In the home Trash, or in a volume's ".Trash-<uid>" or ".Trash/<uid>".
    bool inTrash = false;

    // A whole piece of the lower-cased path is `name`.
    bool names(std::string_view name) const;
    bool contains(std::string_view text) const { return lower.find(text) != std::string::npos; }
    bool startsWith(std::string_view text) const { return lower.starts_with(text); }
    // The lower-cased path is `folder` or lies in it.
    bool isOrUnder(std::string_view folder) const;
    // Strictly inside the users folder: a home folder or below.
    bool isUnderUsers() const { return inUsersFolder && parts.size() >= 2; }
};

// The pieces of a path between its "/"s, empty ones dropped; views into `path`.
std::vector<std::string_view> pathPieces(std::string_view path);

// Full Unicode lower case of valid UTF-8; the bytes of anything else lowered
// as ASCII, so a name that is no UTF-8 keeps its bytes.
std::string lowercasedPath(std::string_view path);

}  // namespace dravik
