/*
 * Holds the users folder and the home Trash in a normalised form that path rules can compare piece
 * by piece.
 */
#include "storage/StorageAreaContext.h"

#include "platform/Paths.h"
#include "platform/TrashLocations.h"
#include "storage/PathPieces.h"

namespace dravik {
namespace {

// A lone "/" is kept, so the root never turns into an empty path.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

StorageAreaContext::StorageAreaContext(std::optional<std::string> usersFolder, std::string homeTrash)
    : m_homeTrash(withoutTrailingSlashes(std::move(homeTrash))) {
    if (!usersFolder) return;
    const std::string lower = lowercasedPath(*usersFolder);
    // Copied into strings, because the views point into the local `lower`.
    for (const std::string_view piece : pathPieces(lower)) m_usersPieces.emplace_back(piece);
    // "/" holds no homes of its own; a relative folder names no place.
    if (!m_usersPieces.empty() && usersFolder->front() == '/') m_usersFolder = withoutTrailingSlashes(*usersFolder);
    else m_usersPieces.clear();
}

StorageAreaContext StorageAreaContext::current() {
    const std::string home = withoutTrailingSlashes(Paths::home());
    std::optional<std::string> users;
    // "/home/ann" gives "/home"; a home directly under "/", such as "/root", gives no users
    // folder.
    if (const auto slash = home.find_last_of('/'); slash != std::string::npos && slash > 0)
        users = home.substr(0, slash);
    return StorageAreaContext(std::move(users), TrashLocations::home().base);
}

}  // namespace dravik
