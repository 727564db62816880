/*
 * Finds installed applications by looking for a desktop entry named after the identifier in an
 * ordered list of folders. The user's data folder comes first, then those of XDG_DATA_DIRS, then
 * Flatpak's exports, and matches are returned in that order. The shared system registry keeps no
 * state: it builds the folder list, hands it to a temporary DesktopEntryAppRegistry and passes the
 * question on.
 */
#include "platform/DesktopEntryAppRegistry.h"

#include <cstdlib>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

// Puts exactly one slash between the parts when folder ends in none or one. An empty folder stands
// for the root: "" and "Applications" give "/Applications".
std::string joined(const std::string& folder, std::string_view name) {
    if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// The live registry: the roots are read from the environment on each call.
class EnvironmentAppRegistry final : public AppRegistry {
public:
    std::vector<std::string> applicationFolders(const std::string& home) const override {
        return DesktopEntryAppRegistry(DesktopEntryAppRegistry::Roots::fromEnvironment()).applicationFolders(home);
    }
    std::vector<std::string> applicationURLs(const std::string& bundleIdentifier) const override {
        return DesktopEntryAppRegistry(DesktopEntryAppRegistry::Roots::fromEnvironment())
            .applicationURLs(bundleIdentifier);
    }
};

}  // namespace

const AppRegistry& AppRegistry::system() {
    static const EnvironmentAppRegistry registry;
    return registry;
}

DesktopEntryAppRegistry::Roots DesktopEntryAppRegistry::Roots::fromEnvironment() {
    Roots roots;
    const std::string dataHome = Paths::dataHome();
    roots.desktopEntryFolders.push_back(joined(dataHome, "applications"));
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset, and both fall back to the XDG default.
    std::string_view list = (dirs && *dirs) ? std::string_view(dirs) : std::string_view("/usr/local/share:/usr/share");
    // Takes one piece per round: "/a:b::/c" adds "/a/applications" and "/c/applications", while
    // "b" and the empty piece are passed over. A trailing colon leaves the list empty and ends the
    // loop.
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        // Relative entries are ignored, as the XDG rules require.
        if (!dir.empty() && dir.front() == '/') roots.desktopEntryFolders.push_back(joined(std::string(dir), "applications"));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    roots.desktopEntryFolders.push_back(joined(dataHome, "flatpak/exports/share/applications"));
    roots.desktopEntryFolders.push_back("/var/lib/flatpak/exports/share/applications");
    return roots;
}

// Only builds the paths, without looking whether the folders exist.
std::vector<std::string> DesktopEntryAppRegistry::applicationFolders(const std::string& home) const {
    return {joined(m_roots.systemRoot, "Applications"), joined(m_roots.systemRoot, "System/Applications"),
            joined(home, "Applications")};
}

std::vector<std::string> DesktopEntryAppRegistry::applicationURLs(const std::string& bundleIdentifier) const {
    std::vector<std::string> found;
    // The identifier comes from file names on disk: it must stay one name.
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string::npos ||
        bundleIdentifier.find('\0') != std::string::npos)
        return found;
    // The identifier must match the file name without its suffix: "org.example.App" is looked up
    // as "org.example.App.desktop".
    const std::string entryName = bundleIdentifier + ".desktop";
    for (const auto& folder : m_roots.desktopEntryFolders) {
        const std::string entry = joined(folder, entryName);
        // Flatpak exports are links into the installation, so links are followed here.
        auto status = statFollow(entry);
        // A missing entry is passed over and the search goes on, so an application present in
        // several folders yields several paths. They are plain paths, not file URLs.
        if (status && status->type == FileType::regular) found.push_back(entry);
    }
    return found;
}

}  // namespace dravik
