#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dravik {

// An application bundle and the data it keeps in the person's Library: what
// an uninstall measures and offers for review. A value; `find` reads the
// file system and may run on any thread.
struct AppUninstallTarget {
    struct Item {
        std::string url;                  // the bundle, or a Library entry as folder + "/" + name
        std::optional<std::string> kind;  // the label of the data; none for the bundle itself

        bool operator==(const Item&) const = default;
    };

    std::string appURL;  // the bundle as it was given
    std::string bundleID;
    std::string name;          // the name shown to the person
    std::vector<Item> items;  // the bundle first, then its Library data in the order found

    bool operator==(const AppUninstallTarget&) const = default;

    // The bundle and what "<home>/Library" holds of it; none when the path's
    // extension is not exactly "app", the bundle has no identifier, or the
    // identifier has fewer than two dot-separated parts. Library folders
    // that cannot be listed and entries that are links are skipped.
    static std::optional<AppUninstallTarget> find(const std::string& app, const std::string& home);

    // The texts each measured item carries.
    std::string reason(const Item& item) const;
    std::string impact(const Item& item) const;
    // The name an item is listed under: the app's name, then " · " and its kind.
    std::string displayName(const Item& item) const;
};

}  // namespace dravik
