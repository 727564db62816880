#pragma once

#include <string>
#include <vector>

namespace dravik {

// Which applications the system knows. Stands in for the platform's
// application database: the folders installed applications live in, and
// where an application with a given identifier is registered.
class AppRegistry {
public:
    virtual ~AppRegistry() = default;

    // The folders that hold installed applications, in the order they are
    // searched: the system's "Applications" and "System/Applications", then
    // "Applications" in `home`.
    virtual std::vector<std::string> applicationFolders(const std::string& home) const = 0;
    // Where an application with `bundleIdentifier` is registered; empty when
    // nowhere (also for an identifier that could name no registration).
    virtual std::vector<std::string> applicationURLs(const std::string& bundleIdentifier) const = 0;

    // The live registry, reading the environment on every call.
    static const AppRegistry& system();
};

}  // namespace dravik
