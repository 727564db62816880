#pragma once

#include <string>
#include <vector>

#include "platform/AppRegistry.h"

namespace dravik {

// The registry on Linux: an application is registered when a desktop entry
// "<id>.desktop" exists in one of the applications folders of the XDG data
// folders or of Flatpak's exports. Fixed roots, so tests can build their own.
class DesktopEntryAppRegistry final : public AppRegistry {
public:
    struct Roots {
        std::string systemRoot = "/";  // holds "Applications" and "System/Applications"
        std::vector<std::string> desktopEntryFolders;

        // $XDG_DATA_HOME/applications, each $XDG_DATA_DIRS entry's
        // applications folder (default /usr/local/share and /usr/share), and
        // the user's and the system's Flatpak exports.
        static Roots fromEnvironment();
    };

    explicit DesktopEntryAppRegistry(Roots roots) : m_roots(std::move(roots)) {}

    std::vector<std::string> applicationFolders(const std::string& home) const override;
    std::vector<std::string> applicationURLs(const std::string& bundleIdentifier) const override;

private:
    Roots m_roots;
};

}  // namespace dravik
