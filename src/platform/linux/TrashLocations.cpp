/*
 * Works out where trash folders lie: one under the user's data folder and, on other volumes, a
 * shared or a per-user one at the volume's root. It only builds paths and checks the shared
 * folder; nothing is created here.
 */
#include "platform/TrashLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace dravik::TrashLocations {
namespace {

std::string joined(const std::string& root, const std::string& name) {
    // Keeps the root "/" from giving "//.Trash".
    if (!root.empty() && root.back() == '/') return root + name;
    return root + "/" + name;
}

bool isSharedTrashFolder(const std::string& path) {
    // A symbolic link is not accepted in place of the folder. The sticky bit is required because
    // it stops users from removing each other's entries in a folder they all can write to.
    auto s = statNoFollow(path);
    return s && s->type == FileType::directory && (s->mode & S_ISVTX) != 0;
}

}  // namespace

Trash home() { return Trash{Paths::dataHome() + "/Trash"}; }

Trash forVolume(const std::string& root, std::uint32_t uid) {
    const std::string shared = joined(root, ".Trash");
    if (isSharedTrashFolder(shared)) return Trash{shared + "/" + std::to_string(uid)};
    return Trash{joined(root, ".Trash-" + std::to_string(uid))};
}

std::vector<Trash> allForVolume(const std::string& root, std::uint32_t uid) {
    std::vector<Trash> all;
    const std::string shared = joined(root, ".Trash");
    if (isSharedTrashFolder(shared)) all.push_back(Trash{shared + "/" + std::to_string(uid)});
    // Listed even if a shared folder exists, since earlier items may lie here. The first entry is
    // the one forVolume() picks.
    all.push_back(Trash{joined(root, ".Trash-" + std::to_string(uid))});
    return all;
}

std::uint32_t currentUserID() { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace dravik::TrashLocations
