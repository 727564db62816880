/*
 * Works out which files belong to an installed app: the bundle itself and entries in the user's
 * Library whose names match its bundle identifier or, in some folders, its name. The search walks
 * a fixed table of Library folders, each with its own matching rule, and collects the hits as
 * items with a kind. It only reads the disk. An item without a kind is the app bundle, and the
 * text methods at the end rely on that to choose their wording.
 */
#include "model/AppUninstallTarget.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

#include "core/PathRules.h"
#include "core/TextRules.h"
#include "platform/Bundle.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length check must come first: the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Counts the non-empty parts between dots, so "com..example" gives 2 and "com." gives 1. Without a
// further dot, find returns npos and min turns it into the end of the text, which ends the loop
// after the last part.
std::size_t identifierPartCount(std::string_view identifier) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        const std::size_t dot = std::min(identifier.find('.', start), identifier.size());
        if (dot > start) ++parts;
        start = dot + 1;
    }
    return parts;
}

// The folder is relative to Library and may be nested; the kind becomes the item's label in the
// texts shown.
struct LibraryLocation {
    const char* folder;
    const char* kind;
    std::function<bool(const std::string& name, const std::string& id, const std::set<std::string>& shortNames)>
        matches;
};

const std::vector<LibraryLocation>& libraryLocations() {
    using Names = const std::set<std::string>&;
    // Comparisons are byte for byte, so case matters. The dot added to the identifier keeps
    // neighbours apart: for com.example.app, Containers takes com.example.app.helper but not
    // com.example.apple. Table order is also the order of the items found.
    static const std::vector<LibraryLocation> locations{
        {"Containers", "Sandbox data",
         [](const std::string& n, const std::string& id, Names) { return n == id || startsWith(n, id + "."); }},
        {"Group Containers", "Shared data",
         [](const std::string& n, const std::string& id, Names) { return n == "group." + id || endsWith(n, "." + id); }},
        {"Application Scripts", "Scripts",
         [](const std::string& n, const std::string& id, Names) { return n == id || startsWith(n, id + "."); }},
        {"Application Support", "Support files",
         [](const std::string& n, const std::string& id, Names s) { return n == id || s.count(n) > 0; }},
        {"Caches", "Caches", [](const std::string& n, const std::string& id, Names s) { return n == id || s.count(n) > 0; }},
        {"HTTPStorages", "Web data",
         [](const std::string& n, const std::string& id, Names) { return n == id || n == id + ".binarycookies"; }},
        {"WebKit", "Web data", [](const std::string& n, const std::string& id, Names) { return n == id; }},
        {"Cookies", "Web data", [](const std::string& n, const std::string& id, Names) { return n == id + ".binarycookies"; }},
        {"Logs", "Logs", [](const std::string& n, const std::string& id, Names s) { return n == id || s.count(n) > 0; }},
        {"Preferences", "Preferences", [](const std::string& n, const std::string& id, Names) { return n == id + ".plist"; }},
        {"Preferences/ByHost", "Preferences",
         [](const std::string& n, const std::string& id, Names) { return startsWith(n, id + ".") && endsWith(n, ".plist"); }},
        {"Saved Application State", "Window state",
         [](const std::string& n, const std::string& id, Names) { return n == id + ".savedState"; }},
        {"LaunchAgents", "Login helper",
         [](const std::string& n, const std::string& id, Names) { return startsWith(n, id) && endsWith(n, ".plist"); }},
    };
    return locations;
}

}  // namespace

std::optional<AppUninstallTarget> AppUninstallTarget::find(const std::string& app, const std::string& home) {
    if (PathRules::pathExtension(app) != "app") return std::nullopt;
    const auto identifier = Bundle::bundleIdentifier(app);
    // A one-part identifier is refused because the prefix and suffix rules would match too much:
    // with "app", any group container ending in ".app" would count.
    if (!identifier || identifierPartCount(*identifier) < 2) return std::nullopt;

    const std::string fileName(PathRules::deletingPathExtension(PathRules::lastComponent(app)));
    std::string name = fileName;
    if (auto display = Bundle::infoString(app, "CFBundleDisplayName"))
        name = *display;
    else if (auto bundleName = Bundle::infoString(app, "CFBundleName"))
        name = *bundleName;

    std::set<std::string> shortNames;
    // The displayed name and the file name can differ, and either may name a folder. Names under
    // three characters are left out, as they could easily equal a folder of something else; "Go"
    // is dropped, "Notes" is kept.
    for (const std::string& candidate : {name, fileName})
        if (characterCount(candidate) >= 3) shortNames.insert(candidate);

    AppUninstallTarget target;
    target.appURL = app;
    target.bundleID = *identifier;
    target.name = name;
    target.items.push_back(Item{app, std::nullopt});
    // Holds standardized paths, starting with the app, so that no path is listed twice.
    std::set<std::string> seen{PathRules::standardize(app)};

    const std::string library = PathRules::appending(home, "Library");
    for (const LibraryLocation& location : libraryLocations()) {
        const std::string folder = PathRules::appending(library, location.folder);
        const auto entries = listDirectoryContents(folder);
        // A folder that cannot be listed is passed over, and the search goes on with the others.
        if (!entries) continue;
        std::vector<std::string> names;
        names.reserve(entries->size());
        for (const ListedEntry& entry : *entries) names.push_back(entry.name);
        // Sorting makes the result independent of the order in which the file system lists
        // entries.
        std::sort(names.begin(), names.end());  // byte order of UTF-8 is code-point order
        for (const std::string& entryName : names) {
            if (!location.matches(entryName, target.bundleID, shortNames)) continue;
            const std::string url = folder + "/" + entryName;
            const auto status = statNoFollow(url);
            // An entry that vanished since the listing has no status and is skipped. Symbolic
            // links are left out because what they point to may lie elsewhere.
            if (!status || status->type == FileType::symbolicLink) continue;
            if (seen.insert(PathRules::standardize(url)).second) target.items.push_back(Item{url, location.kind});
        }
    }
    return target;
}

std::string AppUninstallTarget::reason(const Item& item) const {
    if (!item.kind) return "The " + name + " app itself.";
    // The kind opens the sentence, which is why the table's labels are capitalized: "Caches that
    // Notes keeps in your Library."
    return *item.kind + " that " + name + " keeps in your Library.";
}

std::string AppUninstallTarget::impact(const Item& item) const {
    if (!item.kind) return name + " leaves Applications. Put it back from History to use it again.";
    return "A reinstall of " + name + " starts fresh without it.";
}

std::string AppUninstallTarget::displayName(const Item& item) const {
    if (!item.kind) return name;
    // The escape is a middle dot, giving for example "Notes · Caches".
    return name + " \u00B7 " + *item.kind;
}

}  // namespace dravik
