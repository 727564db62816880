/*
 * Decides from a path's pieces which storage area it belongs to, which owner it is shown under and
 * which folder stands for its location. `classify` runs first; `ownerName` and `locationRoot` take
 * its result and only refine it, so a path handed to them with another area falls to that area's
 * generic answers. The tests are ordered, and the first match wins. Matching uses lower-cased
 * text, while the folders returned keep their original case.
 */
#include "storage/StorageAreaRules.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_set>

namespace dravik {
namespace {

using NameSet = std::unordered_set<std::string_view>;
using K = OverviewStorageKind;

// Folders directly inside a home folder.
const NameSet& homeContainerFolders() {
    // Entries must be lower case, since they are compared with lower-cased pieces.
    static const NameSet set{".tart",      ".lima",     ".docker", ".vagrant.d", ".minikube", ".rd", ".orbstack",
                             ".colima",    "parallels", "virtual machines.localized", "virtual machines"};
    return set;
}

const NameSet& homeDeveloperFolders() {
    static const NameSet set{".cargo",    ".rustup",  ".npm",     ".pnpm-store", ".yarn",       ".bun",
                             ".deno",     ".nvm",     ".volta",   ".gradle",     ".m2",         ".sdkman",
                             ".android",  ".pub-cache", ".dartserver", ".cocoapods", ".gem",    ".pyenv",
                             ".rbenv",    ".asdf",    ".conda",   "miniconda3",  "anaconda3",   ".nuget",
                             ".dotnet",   ".swiftpm", ".expo",    ".platformio", ".vscode",     ".cursor",
                             ".codex",    ".claude",  ".gemini",  ".cache",      ".local",      "go"};
    return set;
}

const NameSet& aiCodingFolders() {
    // These names also stand in `homeDeveloperFolders`, which is what brings such paths to the
    // developer area before `ownerName` looks here.
    static const NameSet set{".codex", ".claude", ".cursor", ".gemini"};
    return set;
}

// Compares whole pieces, so "music" does not match a folder called "musicals".
bool anyName(const PathPieces& p, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return p.names(n); });
}

// Searches the whole path as text, so a pattern may span slashes, and one without a leading slash
// also matches inside a longer name.
bool containsAny(const PathPieces& p, std::initializer_list<std::string_view> texts) {
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view t) { return p.contains(t); });
}

bool homeChildIs(const PathPieces& p, std::initializer_list<std::string_view> names) {
    return p.homeChild && std::find(names.begin(), names.end(), *p.homeChild) != names.end();
}

bool homeChildIn(const PathPieces& p, const NameSet& set) { return p.homeChild && set.contains(*p.homeChild); }

// Indexes found in `parts` are valid here because both lists line up. The users folder counts as
// one piece, so a count of 3 reaches the folder directly inside a home even when homes lie several
// levels deep.
std::string joined(const PathPieces& p, std::size_t count) {
    std::string root;
    for (std::size_t i = 0; i < count && i < p.originals.size(); ++i) {
        root += '/';
        root += p.originals[i];
    }
    return root;
}

// The root through the first piece found in `set` and `following` pieces after it.
std::optional<std::string> prefixThrough(const PathPieces& p, const NameSet& set, std::size_t following) {
    // The leftmost match wins. With "repos" in the set and one following piece,
    // "/home/ann/repos/app/src" gives "/home/ann/repos/app", and a path that ends at "repos" gives
    // just that folder.
    for (std::size_t i = 0; i < p.parts.size(); ++i)
        if (set.contains(p.parts[i])) return joined(p, std::min(i + 1 + following, p.parts.size()));
    return std::nullopt;
}

// The generic owner names, for which a label shows the area alone.
bool isGenericOwner(std::string_view name) {
    // The texts repeat the fallback names returned by `ownerName`; one changed there but not here
    // would start to appear in labels.
    static const NameSet set{"Other personal files", "Developer data",    "Application data",  "System data",
                             "Local model files",    "Other container storage", "Creative projects", "Cloud storage"};
    return set.contains(name);
}

}  // namespace

// Specific products come before the broad folder rules, because many of them live inside folders
// that a later rule would claim. Moving a test changes the area of every path that matches both.
OverviewStorageKind classify(const PathPieces& p) {
    if (p.startsWith("disk://")) return K::system;
    // Trash comes before the content rules, so a deleted "node_modules" counts as personal files
    // and not as developer tools.
    if (p.names(".trashes") || p.inTrash) return K::personalFiles;
    if (p.contains("huaq24hbr6.dev.orbstack")) return K::containers;
    // Must precede the Library and ".local" rules, which would book these folders as applications
    // or developer tools.
    if (containsAny(p, {"com.docker.docker", "com.utmapp.utm", "/.local/share/containers"}) ||
        p.names("rancher-desktop"))
        return K::containers;
    if (homeChildIn(p, homeContainerFolders())) return K::containers;
    if (anyName(p, {".ollama", ".lmstudio", "lm studio"})) return K::aiModels;
    // These caches sit in ".cache", which the developer rule below takes as a whole.
    if (containsAny(p, {"/.cache/huggingface", "/.cache/hugging_face", "/.cache/lm-studio", "/com.lmstudio."}))
        return K::aiModels;
    if (p.names("stable-diffusion")) return K::aiModels;
    if (std::any_of(p.parts.begin(), p.parts.end(), [](std::string_view part) {
            return part.find("comfyui") != std::string_view::npos;
        }))
        return K::aiModels;
    // A device backup lies in Application Support, so the general Library rule would otherwise
    // make it application data.
    if (p.contains("/library/application support/mobilesync/backup") ||
        anyName(p, {".mobilebackups", "time machine", "backups.backupdb"}))
        return K::backups;
    // Comes before the media rule, so a "Pictures" folder inside a cloud drive stays with the
    // cloud files.
    if (containsAny(p, {"/library/cloudstorage", "/library/mobile documents"}) || p.names("icloud drive"))
        return K::cloudFiles;
    if (anyName(p, {"pictures", "movies", "music"}) || containsAny(p, {"/final cut", "/adobe/common/media cache"}))
        return K::creativeMedia;
    // Comes before the rule for hidden home folders, which would turn ".cargo" or ".npm" into
    // applications.
    if (p.contains("/library/developer") || p.libraryChild == "pnpm" || p.isOrUnder("/opt") ||
        p.isOrUnder("/usr/local") || homeChildIn(p, homeDeveloperFolders()) ||
        anyName(p, {"developer", "repos", "projects", "node_modules", ".gradle", ".cargo", ".npm"}))
        return K::developerTools;
    if (p.isOrUnder("/applications") || p.homeChild == "applications") return K::applications;
    // Mail and messages fall through to personal files. So does the Library folder itself, which
    // has no `libraryChild`.
    if (p.libraryChild && *p.libraryChild != "mail" && *p.libraryChild != "messages") return K::applications;
    if (p.homeChild && p.homeChild->starts_with('.') && *p.homeChild != ".trash") return K::applications;
    if (p.isUnderUsers()) return K::personalFiles;
    // Reached by what lies outside the homes and matched nothing above, including the users folder
    // itself.
    return K::system;
}

OverviewStorageKind classify(std::string_view path, const StorageAreaContext& context) {
    return classify(PathPieces(path, context));
}

// Expects the area that `classify` gave for the same pieces. Within an area the first match wins,
// and the last return is the generic name.
std::string ownerName(OverviewStorageKind kind, const PathPieces& p) {
    switch (kind) {
        case K::applications:
            if (p.startsWith("/applications") || p.homeChild == "applications") return "Installed applications";
            if (p.libraryChild == "caches") return "App caches";
            if (p.libraryChild == "logs") return "Logs";
            return "Application data";
        case K::personalFiles:
            if (p.homeChild == "downloads") return "Downloads";
            if (p.homeChild == "documents") return "Documents";
            if (p.homeChild == "desktop") return "Desktop";
            if (p.homeChild == ".trash" || p.names(".trashes") || p.inTrash) return "Trash";
            if (p.libraryChild == "mail") return "Mail";
            if (p.libraryChild == "messages") return "Messages";
            return "Other personal files";
        case K::developerTools:
            if (containsAny(p, {"/library/developer/xcode", "/library/developer/coresimulator"})) return "Xcode";
            // Stands before the project test: "/home/ann/projects/web/node_modules/x" belongs to
            // JavaScript packages, while "/home/ann/projects/web/src" belongs to Projects.
            if (p.names("node_modules") || homeChildIs(p, {".npm", ".pnpm-store", ".yarn", ".bun"}) ||
                p.libraryChild == "pnpm")
                return "JavaScript packages";
            if (homeChildIs(p, {".gradle", ".m2"})) return "Java & Android builds";
            if (homeChildIs(p, {".cargo", ".rustup"})) return "Rust toolchains & packages";
            if (homeChildIn(p, aiCodingFolders())) return "AI coding tools";
            if (homeChildIs(p, {".cache", ".local"})) return "Tool caches & data";
            if (anyName(p, {"repos", "projects"})) return "Projects";
            return "Developer data";
        case K::containers:
            if (p.contains("orbstack")) return "OrbStack";
            if (p.contains("com.docker.docker") || p.homeChild == ".docker") return "Docker Desktop";
            if (p.homeChild == ".colima") return "Colima";
            if (p.homeChild == ".tart") return "Tart";
            if (p.homeChild == ".lima") return "Lima";
            if (p.names("rancher-desktop") || p.homeChild == ".rd") return "Rancher Desktop";
            if (p.contains("/.local/share/containers")) return "Podman";
            if (p.contains("com.utmapp.utm")) return "UTM";
            if (p.homeChild == "parallels") return "Parallels";
            // The prefix covers both "virtual machines" and "virtual machines.localized" from
            // `homeContainerFolders`.
            if (p.homeChild && p.homeChild->starts_with("virtual machines")) return "VMware Fusion";
            if (p.homeChild == ".vagrant.d") return "Vagrant";
            if (p.homeChild == ".minikube") return "Minikube";
            return "Other container storage";
        case K::aiModels:
            if (p.names(".ollama")) return "Ollama";
            // The short text matches both spellings that `classify` accepts, "huggingface" and
            // "hugging_face".
            if (p.contains("hugging")) return "Hugging Face";
            if (containsAny(p, {"lm studio", "lmstudio", "lm-studio"})) return "LM Studio";
            if (p.contains("comfyui")) return "ComfyUI";
            return "Local model files";
        case K::creativeMedia:
            if (p.names("pictures")) return "Pictures";
            if (p.names("movies")) return "Movies";
            if (p.names("music")) return "Music";
            return "Creative projects";
        case K::backups:
            if (p.contains("mobilesync")) return "iPhone & iPad backups";
            if (anyName(p, {"time machine", "backups.backupdb"})) return "Time Machine";
            return "Local snapshots";
        case K::cloudFiles:
            if (containsAny(p, {"icloud", "mobile documents"})) return "iCloud Drive";
            if (p.contains("onedrive")) return "OneDrive";
            if (p.contains("dropbox")) return "Dropbox";
            return "Cloud storage";
        case K::system:
            if (p.contains("snapshot")) return "APFS snapshots";
            if (p.contains("other-volumes")) return "Other APFS volumes";
            if (p.startsWith("/system")) return "System files";
            if (p.startsWith("disk://")) return "Protected & filesystem space";
            return "System data";
    }
    return "System data";
}

std::string ownerName(OverviewStorageKind kind, std::string_view path, const StorageAreaContext& context) {
    return ownerName(kind, PathPieces(path, context));
}

std::optional<std::string> locationRoot(OverviewStorageKind kind, const PathPieces& p) {
    if (!p.path.starts_with('/')) return std::nullopt;
    switch (kind) {
        case K::applications: {
            static const NameSet bundles{"applications"};
            static const NameSet data{"application support", "containers", "group containers", "caches"};
            // "/Applications/Foo.app/Contents" gives "/Applications/Foo.app".
            if (auto root = prefixThrough(p, bundles, 1)) return root;
            // The outer container wins over a folder nested in it:
            // ".../Containers/com.x/Data/Library/Application Support/y" gives
            // ".../Containers/com.x".
            return prefixThrough(p, data, 1);
        }
        case K::personalFiles: {
            static const NameSet set{"downloads", "documents", "desktop"};
            if (auto root = prefixThrough(p, set, 0)) return root;
            // "/home/ann/notes/a.txt" gives "/home/ann/notes". Bytes booked at "/home/ann" itself
            // give that path, which `makeInventory` labels "Home folder".
            if (p.isUnderUsers()) return joined(p, std::min<std::size_t>(3, p.parts.size()));
            return std::nullopt;
        }
        case K::developerTools: {
            static const NameSet projects{"repos", "projects"};
            static const NameSet caches{".cache", ".local"};
            static const NameSet tools{"developer", "pnpm",   ".gradle", ".m2",    ".cargo",  ".rustup",
                                       ".npm",      ".pnpm-store", ".yarn", ".bun", ".codex", ".claude",
                                       ".cursor",   ".gemini", ".vscode"};
            // A project claims the tool folders inside it: "/home/ann/projects/app/.gradle/x"
            // gives "/home/ann/projects/app".
            if (auto root = prefixThrough(p, projects, 1)) return root;
            if (auto root = prefixThrough(p, caches, 1)) return root;
            if (auto root = prefixThrough(p, tools, 0)) return root;
            if (p.path.starts_with("/opt/")) return std::string("/opt");
            if (p.path.starts_with("/usr/local/")) return std::string("/usr/local");
            return std::nullopt;
        }
        case K::containers: {
            static const NameSet tart{".tart"};
            static const NameSet engines{"huaq24hbr6.dev.orbstack", "com.docker.docker", ".colima",
                                         "rancher-desktop",         ".lima",             ".docker"};
            // Two more pieces reach a single machine: "/home/ann/.tart/vms/dev/disk.img" gives
            // "/home/ann/.tart/vms/dev".
            if (auto root = prefixThrough(p, tart, 2)) return root;
            return prefixThrough(p, engines, 0);
        }
        case K::aiModels: {
            // The name may be part of a longer piece, which the whole-piece search of
            // `prefixThrough` cannot find. "/home/ann/ComfyUI/models/checkpoints/a" matches at
            // index 2 and keeps 5 pieces, ending at "checkpoints".
            for (std::size_t i = 0; i < p.parts.size(); ++i)
                if (p.parts[i].find("comfyui") != std::string_view::npos)
                    return joined(p, std::min(i + 3, p.parts.size()));
            static const NameSet set{".ollama", "huggingface", "hugging_face", "lm studio", "lm-studio",
                                     "stable-diffusion"};
            return prefixThrough(p, set, 0);
        }
        case K::creativeMedia: {
            static const NameSet media{"movies", "pictures", "music"};
            static const NameSet projects{"final cut", "media cache"};
            if (auto root = prefixThrough(p, media, 0)) return root;
            return prefixThrough(p, projects, 0);
        }
        case K::backups: {
            static const NameSet set{"backup", ".mobilebackups", "time machine", "backups.backupdb"};
            return prefixThrough(p, set, 0);
        }
        case K::cloudFiles: {
            static const NameSet storage{"cloudstorage"};
            static const NameSet drives{"mobile documents", "icloud drive"};
            // The extra piece keeps each folder directly inside "CloudStorage" as a location of
            // its own.
            if (auto root = prefixThrough(p, storage, 1)) return root;
            return prefixThrough(p, drives, 0);
        }
        case K::system:
            // "/" has no pieces and so no root; "/usr/lib/x" gives "/usr".
            if (p.parts.empty()) return std::nullopt;
            return joined(p, 1);
    }
    return std::nullopt;
}

std::optional<std::string> locationRoot(OverviewStorageKind kind, std::string_view path,
                                        const StorageAreaContext& context) {
    return locationRoot(kind, PathPieces(path, context));
}

// Builds a label of owner and area. Generic application data is narrowed to a folder name first:
// "/home/ann/Library/Application Support/Foo/db" becomes "Foo · Applications".
StorageAreaLabel describe(std::string_view path, const StorageAreaContext& context) {
    const PathPieces p(path, context);
    const OverviewStorageKind kind = classify(p);
    std::string name = ownerName(kind, p);
    if (kind == K::applications && name == "Application data") {
        static const NameSet anchors{"application support", "containers", "group containers"};
        const auto anchor = std::find_if(p.parts.begin(), p.parts.end(),
                                         [](std::string_view part) { return anchors.contains(part); });
        // Equals the number of pieces when no anchor was found, so the test below checks the
        // anchor before using the index.
        const auto index = static_cast<std::size_t>(anchor - p.parts.begin());
        if (anchor != p.parts.end() && index + 1 < p.parts.size())
            name = std::string(p.originals[index + 1]);
        else if (p.parts.size() >= 3 && p.inUsersFolder && p.originals[2].starts_with('.'))
            name = std::string(p.originals[2]);
    }
    std::string label(title(kind));
    // A generic name would add nothing, so the area's title stands alone.
    if (!isGenericOwner(name)) label = name + " \u00B7 " + label;
    return {kind, std::move(label)};
}

StorageAreaDescription describeArea(std::string_view path, const StorageAreaContext& context) {
    StorageAreaLabel described = describe(path, context);
    return {std::move(described.label), color(described.kind)};
}

bool isHomeFolder(std::string_view root, const StorageAreaContext& context) {
    const auto& users = context.usersFolder();
    // With users at "/home", "/home/ann" passes, while "/home", "/home/" and "/homes/ann" do not.
    // The comparison keeps case.
    if (!users || !root.starts_with(*users) || root.size() <= users->size() + 1 || root[users->size()] != '/')
        return false;
    // Another slash after the home's name means the path lies deeper than the home folder.
    return root.find('/', users->size() + 1) == std::string_view::npos;
}

}  // namespace dravik
