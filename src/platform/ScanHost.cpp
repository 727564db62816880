/*
 * Converts between real paths and paths written from the startup volume's root by stripping or
 * adding rootPrefix; with an empty prefix, absolute paths pass through unchanged both ways.
 */
#include "platform/ScanHost.h"

#include "platform/Paths.h"
#include "platform/TrashLocations.h"

namespace dravik {

ScanHost ScanHost::current() {
    ScanHost host;
    host.uid = TrashLocations::currentUserID();
    host.home = Paths::home();
    while (host.home.size() > 1 && host.home.back() == '/') host.home.pop_back();
    return host;
}

std::optional<std::string> ScanHost::logicalPath(std::string_view path) const {
    if (rootPrefix.empty()) {
        if (path.empty() || path.front() != '/') return std::nullopt;
        return std::string(path);
    }
    if (path == rootPrefix) return std::string("/");
    // The slash test keeps siblings out: with prefix /tmp/r, /tmp/r/etc gives /etc but /tmp/rx
    // gives nothing.
    if (path.size() > rootPrefix.size() && path.compare(0, rootPrefix.size(), rootPrefix) == 0 &&
        path[rootPrefix.size()] == '/')
        return std::string(path.substr(rootPrefix.size()));
    return std::nullopt;
}

std::string ScanHost::physicalPath(std::string_view logical) const {
    if (rootPrefix.empty()) return std::string(logical);
    // Joining would give /tmp/r/ here, with a trailing slash.
    if (logical == "/") return rootPrefix;
    return rootPrefix + std::string(logical);
}

}  // namespace dravik
