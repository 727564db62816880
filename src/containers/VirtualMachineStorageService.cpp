/*
 * Finds virtual machines on disk and removes chosen ones. A scan first asks the command-line tools
 * it found for their machines, then looks into known and chosen folders for bundles and disk
 * images, and uses a set of paths already seen so that one machine is not listed twice. Sizes and
 * identity strings are taken along the way; an identity ties an entry to one particular item on
 * disk. Removal reads the tool's list again, compares it with the reviewed entry, deletes through
 * that tool, then lists once more to word the receipt. Cached images go to the Trash instead. An
 * atomic flag lets one removal run at a time.
 */
#include "containers/VirtualMachineStorageService.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "containers/ContainerStorageError.h"
#include "containers/EngineTrash.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
#include "devtools/TreeSize.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/FileSystem.h"
#include "platform/PathExistence.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;

// Ends in a slash because the tool name is appended to it as plain text.
constexpr const char* kLinuxbrew = "/home/linuxbrew/.linuxbrew/bin/";

// A folder below the home folder, with the provider to assume for items whose extension does not
// name one.
struct FixedFolder {
    const char* relative;
    Provider provider;
};
constexpr FixedFolder kFixedFolders[] = {
    {"Parallels", Provider::parallels},
    {"Documents/Parallels", Provider::parallels},
    {"Virtual Machines.localized", Provider::vmware},
    {"Documents/Virtual Machines.localized", Provider::vmware},
    {"Library/Containers/com.utmapp.UTM/Data/Documents", Provider::utm},
    {"VirtualBox VMs", Provider::virtualBox},
    {".local/share/containers/podman/machine", Provider::podman},
};

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters stay intact and the
// locale has no influence.
std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Expects the extension in lower case and without its dot, as does isDiskExtension; callers pass
// it through lowercased first.
bool isBundleExtension(std::string_view extension) {
    return extension == "utm" || extension == "pvm" || extension == "vmwarevm";
}

bool isDiskExtension(std::string_view extension) {
    for (const char* known : {"qcow2", "vdi", "vmdk", "vhd", "vhdx", "raw", "img", "hdd"})
        if (extension == known) return true;
    return false;
}

// The extension outranks the folder: a "Box.UTM" found in "Documents/Parallels" is utm, while
// "disk.qcow2" in the same place takes the folder's provider.
Provider providerByExtension(std::string_view path, Provider folderProvider) {
    const std::string extension = lowercased(PathRules::pathExtension(path));
    if (extension == "pvm") return Provider::parallels;
    if (extension == "utm") return Provider::utm;
    if (extension == "vmwarevm") return Provider::vmware;
    return folderProvider;
}

// The last `count` characters (code points) of UTF-8 text.
std::string lastCharacters(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    std::size_t taken = 0;
    while (start > 0 && taken < count) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++taken;
    }
    return text.substr(start);
}

// Counts lead bytes, so the result is in code points and not in bytes.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// The views point into the caller's text, which must outlive them. "a\n\nb" gives "a" and "b"; a
// last line without a line break is kept too.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Clears the removal flag on every way out.
class RemovingGuard {
public:
    // Build it only after the flag was won. A guard made by a call that lost would clear the flag
    // of the removal still running.
    explicit RemovingGuard(std::atomic<bool>& flag) : m_flag(flag) {}
    ~RemovingGuard() { m_flag.store(false); }
    // A copy would clear the flag a second time, perhaps while a later removal holds it.
    RemovingGuard(const RemovingGuard&) = delete;
    RemovingGuard& operator=(const RemovingGuard&) = delete;

private:
    std::atomic<bool>& m_flag;
};

}  // namespace

// Each optional argument replaces one lookup on the real system. limactlPath is optional twice: an
// empty outer value means "use the lima tool that was found", while a set outer value with an
// empty inner one means "there is no limactl".
VirtualMachineStorageService::VirtualMachineStorageService(ContainerCommandRunning& runner, std::string home,
                                                           const Clock& clock, TrashMover trash,
                                                           std::optional<Executables> executables,
                                                           std::optional<bool> tartInstalled,
                                                           std::optional<std::optional<std::string>> limactlPath,
                                                           std::optional<System> system)
    : m_runner(runner),
      m_home(PathRules::standardize(home)),
      m_clock(clock),
      m_trash(std::move(trash)),
      m_system(system ? std::move(*system) : System::current()) {
    // Filled when at least one of the two lookups below needs it, which is what makes both
    // dereferences of it valid. With both arguments given, PATH is not read at all.
    std::optional<ToolCandidates> candidates;
    if (!executables || !tartInstalled) {
        const char* path = std::getenv("PATH");
        candidates = defaultCandidates(path ? path : "");
    }
    m_executables = executables ? std::move(*executables) : findExecutables(*candidates);
    m_tartInstalled = tartInstalled ? *tartInstalled : findsTart(*candidates);
    if (limactlPath) {
        m_limactl = *limactlPath;
    } else if (const auto lima = m_executables.find(Provider::lima); lima != m_executables.end()) {
        m_limactl = lima->second;
    }
    // An empty mover is replaced here, so trashImages can call m_trash without checking it.
    if (!m_trash) {
        // The container service's rule: the person's Trash, or the Trash
        // of the item's own mount.
        m_trash = [home = m_home](const std::string& path) { return moveToPersonsTrash(path, home); };
    }
}

VirtualMachineStorageService::System VirtualMachineStorageService::System::current() {
    return {VirtualMachinePlaces::forLinux(), runsAsRoot()};
}

// ---- Tools ----

VirtualMachineStorageService::ToolCandidates VirtualMachineStorageService::defaultCandidates(
    std::string_view searchPath) {
    std::vector<std::string> folders;
    while (!searchPath.empty()) {
        const auto colon = searchPath.find(':');
        const auto folder = searchPath.substr(0, colon);
        // An empty or relative PATH entry depends on the current directory, so only absolute
        // folders are taken.
        if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        searchPath.remove_prefix(colon + 1);
    }
    // The order is the priority, as findExecutables stops at the first hit: PATH folders, then the
    // usual places, then Linuxbrew. With PATH "/usr/bin:/opt/x", limactl is looked for in
    // /usr/bin, /opt/x, the two usual places and last under Linuxbrew.
    const auto listFor = [&](const std::string& tool, std::vector<std::string> usual) {
        std::vector<std::string> list;
        for (const auto& folder : folders) list.push_back(PathRules::appending(folder, tool));
        for (auto& path : usual) list.push_back(std::move(path));
        list.push_back(kLinuxbrew + tool);
        return list;
    };
    ToolCandidates candidates;
    candidates.tools[Provider::lima] = listFor("limactl", {"/opt/homebrew/bin/limactl", "/usr/local/bin/limactl"});
    candidates.tools[Provider::colima] = listFor("colima", {"/opt/homebrew/bin/colima", "/usr/local/bin/colima"});
    candidates.tools[Provider::podman] = listFor("podman", {"/opt/homebrew/bin/podman", "/usr/local/bin/podman"});
    candidates.tools[Provider::virtualBox] = listFor(
        "VBoxManage", {"/Applications/VirtualBox.app/Contents/MacOS/VBoxManage", "/usr/local/bin/VBoxManage"});
    // Kept apart from the tools because tart is never run here. Its presence only changes the
    // wording for the download cache, so an app bundle will do as well as a program.
    candidates.tart = {"/opt/homebrew/bin/tart", "/usr/local/bin/tart", "/Applications/tart.app"};
    return candidates;
}

VirtualMachineStorageService::Executables VirtualMachineStorageService::findExecutables(
    const ToolCandidates& candidates) {
    // A provider without a usable path gets no entry; scan skips it and run throws for it.
    Executables found;
    for (const auto& [provider, paths] : candidates.tools) {
        for (const auto& path : paths) {
            // Links are followed, since package managers often install commands as links. The
            // check for a regular file matters because a folder can have execute permission too.
            const auto status = statFollow(path);
            if (status && status->type == FileType::regular && isAccessible(path, {.execute = true})) {
                found[provider] = path;
                break;
            }
        }
    }
    return found;
}

// Asks for existence alone, with no test for file type or execute permission, because one
// candidate is a bundle.
bool VirtualMachineStorageService::findsTart(const ToolCandidates& candidates) {
    return std::any_of(candidates.tart.begin(), candidates.tart.end(),
                       [](const std::string& path) { return pathExistsNoFollow(path); });
}

// Throws when the tool is absent or exits with a status other than 0. In the second case the
// message is the end of the tool's output, cut by whole characters.
std::string VirtualMachineStorageService::run(Provider provider, const std::vector<std::string>& arguments) const {
    const auto tool = m_executables.find(provider);
    if (tool == m_executables.end()) throw ContainerStorageError(kToolUnavailable);
    auto result = m_runner.run(tool->second, arguments, kCommandTimeout, {});
    if (result.status != 0) throw ContainerStorageError(lastCharacters(result.output, kFailureTail));
    // The move has to be spelled out: returning a member of a local object would otherwise copy
    // the string.
    return std::move(result.output);
}

std::string VirtualMachineStorageService::inHome(std::string_view relative) const {
    return PathRules::appending(m_home, relative);
}

// ---- Measuring and identity ----

VirtualMachineStorageService::Measurement VirtualMachineStorageService::measure(const std::string& path) {
    // Gives a byte count only for a full measurement. A missing item, a symbolic link, an
    // unreadable part or too many entries all lead to an empty result, so a sum that is too low is
    // never passed on as the size.
    const auto status = statNoFollow(path);
    if (!status || status->type == FileType::symbolicLink) return {};
    // Allocated size is the space taken on disk. A sparse disk image can have a far greater length
    // than that.
    if (status->type == FileType::regular) return {status->allocatedSize, true};

    bool complete = true;
    DirectoryEnumerator walk(path, {}, [&](const std::string&, int) {
        complete = false;
        return true;
    });
    // Shared by the whole walk, so that a file with several hard links adds its size once.
    TreeSize::IdentitySet seen;
    std::int64_t total = 0;
    int entries = 0;
    while (const auto* entry = walk.next()) {
        // The limit counts entries of every type, and going over it drops the sum collected so
        // far.
        if (++entries > kMeasureLimit) return {};
        if (!entry->status) {
            complete = false;
            continue;
        }
        if (entry->status->type == FileType::regular && TreeSize::countsAtFirstName(seen, *entry->status))
            total = saturatingAdd(total, entry->status->allocatedSize);
    }
    if (!complete) return {};
    return {total, true};
}

// Builds a text meant to be compared as a whole, such as "/vms/a:5:77:100:9" for path, device,
// inode, and birth time in seconds and nanoseconds. An item deleted and made again at the same
// path has another birth time, so its text differs even if the inode number is reused.
std::optional<std::string> VirtualMachineStorageService::identity(const std::string& path) {
    const auto status = statNoFollow(path);
    // Without a birth time an item replaced at the same path could take the
    // old inode number and pass for the measured one.
    if (!status || status->type == FileType::symbolicLink || !status->birthTime) return std::nullopt;
    return PathRules::standardize(path) + ":" + std::to_string(status->device) + ":" +
           std::to_string(status->inode) + ":" + std::to_string(status->birthTime->seconds) + ":" +
           std::to_string(status->birthTime->nanoseconds);
}

// ---- Discovery ----

VirtualMachineStorageService::Discovery VirtualMachineStorageService::discoverDisks(const std::string& folder,
                                                                                   bool isPool) {
    // Collects items and problems side by side: trouble inside the folder becomes an issue text
    // and does not discard the items already found.
    Discovery found;
    int error = 0;
    const auto status = statNoFollow(folder, &error);
    if (!status) {
        // A folder that does not exist is passed over in silence, because most managers are not
        // installed. scan reports the missing ones among the chosen folders itself.
        if (error != ENOENT) found.issues.push_back("Could not read " + folder);
        return found;
    }
    if (status->type == FileType::symbolicLink) {
        found.issues.push_back("Symbolic-link folder was skipped: " + folder);
        return found;
    }
    DirectoryEnumerator walk(folder, {.skipsHiddenFiles = true}, [&](const std::string& path, int) {
        // The cap keeps a folder full of unreadable entries from flooding the list. The scan limit
        // message below is added regardless of it.
        if (found.issues.size() < kFolderIssueLimit) found.issues.push_back("Could not read " + path);
        return true;
    });
    int counted = 0;
    while (const auto* entry = walk.next()) {
        // Counts the entries visited, not the matches. Items found before the limit are still
        // returned.
        if (++counted > kDiscoveryLimit) {
            found.issues.push_back("Scan limit reached in " + folder +
                                   ". Choose a smaller folder to inspect the remaining files.");
            break;
        }
        // A link's target lies somewhere else, and listing it here would give the same disk a
        // second path.
        if (entry->type == FileType::symbolicLink) continue;
        const std::string extension = lowercased(PathRules::pathExtension(entry->name));
        // In a pool folder each regular file counts as a disk whatever its name, so an image
        // without an extension is found there. Elsewhere the extension decides, and the type is
        // not asked because bundles are folders.
        if (isBundleExtension(extension) || isDiskExtension(extension) ||
            (isPool && entry->type == FileType::regular)) {
            found.items.push_back(walk.path());
            // Without this, the disk images inside a bundle would be listed as machines of their
            // own: "A.utm/Data/disk.qcow2" must yield just "A.utm".
            walk.skipDescendants();
        }
    }
    return found;
}

// Returns the index of the listed podman machine that a disk file belongs to, judged by its name.
// The name must equal the file's stem or be followed in it by '-' or '_'; the longest such name
// wins. With machines "dev" and "dev-2", the file "dev-2-arm64.raw" fits both and goes to "dev-2".
// The index holds as long as the vector is not reordered.
std::optional<std::size_t> VirtualMachineStorageService::podmanMachine(
    std::string_view path, const std::vector<VirtualMachineStorage>& machines) {
    const std::string_view stem = PathRules::deletingPathExtension(PathRules::lastComponent(path));
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < machines.size(); ++i) {
        const auto& machine = machines[i];
        if (machine.provider != Provider::podman) continue;
        const std::string_view name = machine.name;
        const bool matches = name == stem || (stem.size() > name.size() && stem.substr(0, name.size()) == name &&
                                              (stem[name.size()] == '-' || stem[name.size()] == '_'));
        if (!matches) continue;
        const std::size_t length = characterCount(name);
        if (!best || length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    // The location is tested after the best name is chosen. Skipping located machines earlier
    // would hand a second file of "dev-2" to "dev".
    if (best && !machines[*best].location) return best;
    return std::nullopt;
}

std::vector<std::string> VirtualMachineStorageService::tartMachineFolders() const {
    std::vector<std::pair<std::string, std::string>> folders;  // name, path
    DirectoryEnumerator walk(inHome(".tart/vms"), {.skipsHiddenFiles = true}, [](const std::string&, int) {
        return true;
    });
    while (const auto* entry = walk.next()) {
        // Called for each entry before any check, which keeps the walk to the direct children of
        // the folder.
        walk.skipDescendants();
        if (!entry->status || entry->status->type != FileType::directory) continue;
        const std::string path = walk.path();
        // A folder counts as a machine only if it holds config.json.
        if (pathExistsFollowingLinks(PathRules::appending(path, "config.json")))
            folders.emplace_back(std::string(entry->name), path);
    }
    // Sorts by name, then path, so the result does not depend on the order in which the file
    // system returns entries.
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> paths;
    for (auto& folder : folders) paths.push_back(std::move(folder.second));
    return paths;
}

std::optional<VirtualMachineStorage> VirtualMachineStorageService::tartDownloadCache() const {
    const std::string cache = PathRules::standardize(inHome(".tart/cache"));
    const auto measured = measure(cache);
    // The cache is left out when it could not be measured in full as well as when it is below the
    // minimum.
    if (!measured.bytes || *measured.bytes < kDownloadCacheMinimum) return std::nullopt;
    VirtualMachineStorage entry;
    entry.provider = Provider::tart;
    entry.nativeID = cache;
    entry.name = "Downloaded images";
    entry.state = m_tartInstalled ? "Used for new VMs" : "Not installed \u00B7 left behind";
    entry.location = cache;
    entry.allocatedBytes = measured.bytes;
    // trashImages compares this value with a fresh one just before it moves the folder.
    entry.identity = identity(cache);
    entry.discoveredAt = m_clock.now();
    // This flag sends removeOnce to the Trash instead of to a tool's delete command.
    entry.isDownloadCache = true;
    return entry;
}

VirtualMachineScan VirtualMachineStorageService::scan(const std::vector<std::string>& extraFolders) const {
    // The order of the stages matters: tool inventories come first because they know name and
    // state, then tart folders, then the folder walks, each leaving out what earlier stages have
    // claimed.
    VirtualMachineScan result;
    for (const Provider provider : json::allCases<Provider>()) {
        if (!m_executables.contains(provider)) continue;
        // "podman machine" refuses to run as root, and root has no machines
        // of its own: nothing to list, and nothing wrong to report.
        if (provider == Provider::podman && m_system.asRoot) continue;
        // Added before the tool is asked, so a manager whose listing fails is still named next to
        // its issue.
        result.managers.emplace_back(rawValue(provider));
        // A failing tool costs only its own machines; the loop goes on with the next provider.
        try {
            auto machines = inventory(provider);
            for (auto& machine : machines) result.machines.push_back(std::move(machine));
        } catch (const ContainerStorageError& e) {
            result.issues.push_back(std::string(rawValue(provider)) + ": " + e.message());
        } catch (const std::exception& e) {
            result.issues.push_back(std::string(rawValue(provider)) + ": " + localizedDescription(e));
        }
    }

    // Holds standardized paths. Whatever is looked up or inserted must be standardized too, or the
    // same folder written differently would pass as new.
    std::unordered_set<std::string> known;
    for (const auto& machine : result.machines)
        if (machine.location) known.insert(PathRules::standardize(*machine.location));
    // Also true for anything below a known folder: with "/vms/a" known, "/vms/a/disk.vmdk" is
    // found through its parent. The climb ends before "/", so the root never matches.
    const auto isKnown = [&](const std::string& path) {
        if (known.contains(path)) return true;
        for (std::string parent = PathRules::deletingLastComponent(path); parent.size() > 1;
             parent = PathRules::deletingLastComponent(parent))
            if (known.contains(parent)) return true;
        return false;
    };

    for (const auto& folder : tartMachineFolders()) {
        const std::string path = PathRules::standardize(folder);
        if (known.contains(path)) continue;
        known.insert(path);
        const auto measured = measure(path);
        VirtualMachineStorage entry;
        entry.provider = Provider::tart;
        entry.nativeID = path;
        entry.name = std::string(PathRules::lastComponent(path));
        entry.state = "State unavailable";
        entry.location = path;
        entry.allocatedBytes = measured.complete ? measured.bytes : std::nullopt;
        entry.discoveredAt = m_clock.now();
        // Must come before the push below, which moves the entry and its name away.
        if (!measured.complete) result.issues.push_back(entry.name + ": some files could not be measured.");
        result.machines.push_back(std::move(entry));
    }
    if (auto cache = tartDownloadCache()) result.machines.push_back(std::move(*cache));

    struct Walk {
        std::string folder;
        Provider provider;
        bool isPool = false;
    };
    // The first walk to reach an item decides its provider. Chosen folders come last with
    // Provider::other, so choosing a folder that holds a manager's usual one does not relabel its
    // machines.
    std::vector<Walk> walks;
    for (const auto& fixed : kFixedFolders) walks.push_back({inHome(fixed.relative), fixed.provider});
    const VirtualMachinePlaces& places = m_system.places;
    // This path is used as it stands and skipped if empty, while the user folders below are
    // relative to the home folder.
    if (!places.libvirtSystemImages.empty()) walks.push_back({places.libvirtSystemImages, Provider::libvirt, true});
    for (const auto& folder : places.libvirtUserImages) walks.push_back({inHome(folder), Provider::libvirt, true});
    for (const auto& folder : places.gnomeBoxesImages) walks.push_back({inHome(folder), Provider::gnomeBoxes, true});
    for (const auto& extra : extraFolders) walks.push_back({extra, Provider::other});

    // A folder the person chose and that is gone (its drive unplugged) says so;
    // a manager's usual folder that is missing is only a manager not installed.
    for (const auto& extra : extraFolders) {
        // Tests for ENOENT alone because discoverDisks reports the other errors itself; testing
        // for more would list those twice.
        int error = 0;
        if (!statNoFollow(extra, &error) && error == ENOENT) result.issues.push_back(extra + kChosenFolderMissing);
    }
    for (const auto& [folder, folderProvider, isPool] : walks) {
        auto discovery = discoverDisks(folder, isPool);
        for (auto& issue : discovery.issues) result.issues.push_back(std::move(issue));
        for (const auto& item : discovery.items) {
            const std::string path = PathRules::standardize(item);
            if (isKnown(path)) continue;
            known.insert(path);
            const Provider provider = providerByExtension(path, folderProvider);
            const auto measured = measure(path);
            const auto bytes = measured.complete ? measured.bytes : std::nullopt;
            const std::string fileName(PathRules::lastComponent(path));
            // A listed podman machine has no location yet. A matching file supplies it, and an
            // entry of its own is added only when no machine fits.
            const auto podman =
                provider == Provider::podman ? podmanMachine(path, result.machines) : std::optional<std::size_t>();
            if (podman) {
                auto& machine = result.machines[*podman];
                machine.location = path;
                machine.allocatedBytes = bytes;
                machine.measuredPaths = {path};
                machine.identity.reset();
                machine.isDownloadCache = false;
            } else {
                VirtualMachineStorage entry;
                entry.provider = provider;
                entry.nativeID = path;
                entry.name = std::string(PathRules::deletingPathExtension(fileName));
                entry.state = "State unavailable";
                entry.location = path;
                entry.allocatedBytes = bytes;
                entry.discoveredAt = m_clock.now();
                result.machines.push_back(std::move(entry));
            }
            if (!measured.complete) result.issues.push_back(fileName + ": some files could not be measured.");
        }
    }

    // Largest first, with unknown sizes as -1 so that they follow even an empty item: 5, unknown,
    // 0, 9 becomes 9, 5, 0, unknown. Being stable, the sort keeps the order of discovery among
    // equals.
    std::stable_sort(result.machines.begin(), result.machines.end(),
                     [](const VirtualMachineStorage& a, const VirtualMachineStorage& b) {
                         return a.allocatedBytes.value_or(-1) > b.allocatedBytes.value_or(-1);
                     });
    return result;
}

// ---- Inventories ----

std::vector<Json> VirtualMachineStorageService::objects(std::string_view output) {
    // Tools print either one array of objects or one object per line, and both forms are accepted.
    // An empty array gives an empty list. A single object on one line parses here but is not an
    // array, so it is picked up by the line loop.
    try {
        Json whole = json::parse(output);
        if (whole.is_array() && std::all_of(whole.begin(), whole.end(), [](const Json& j) { return j.is_object(); }))
            return std::vector<Json>(whole.begin(), whole.end());
    } catch (const json::DecodeError&) {
        // Not one JSON text: read it as one object per line below.
    }
    std::vector<Json> objects;
    for (const auto line : nonEmptyLines(output)) {
        // Log lines can be mixed into the output; they are dropped before parsing, since they are
        // not JSON.
        if (line.starts_with("time=")) continue;
        try {
            Json object = json::parse(line);
            // One line that is no object rejects the whole output. A shortened list could make a
            // machine look deleted when removeOnce reads it.
            if (!object.is_object()) throw ContainerStorageError(kUnrecognizedInventory);
            objects.push_back(std::move(object));
        } catch (const json::DecodeError&) {
            throw ContainerStorageError(kUnrecognizedInventory);
        }
    }
    return objects;
}

// The name becomes a command argument and part of a path. Starting with a letter or digit rules
// out "-f", which a tool would read as an option, and "..", and a slash is not allowed anywhere.
// The limit of 128 is in bytes, equal to characters here as only ASCII passes.
bool VirtualMachineStorageService::isValidMachineName(std::string_view name) {
    const auto alphanumeric = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (name.empty() || name.size() > 128 || !alphanumeric(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alphanumeric(c) || c == '_' || c == '.' || c == '-'; });
}

// Maps a profile to its instance name: "default" gives "colima", "work" gives "colima-work".
// Folder, data disk and delete commands all rely on this one mapping.
std::string VirtualMachineStorageService::colimaInstance(std::string_view profile) {
    return profile == "default" ? std::string("colima") : "colima-" + std::string(profile);
}

VirtualMachineStorage VirtualMachineStorageService::machineFrom(Provider provider, const Json& object) const {
    // Gives a pointer into the object, or null if the key is absent, so it may be used only while
    // the object lives.
    const auto field = [&](const char* key) -> const Json* {
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    };
    // If "name" exists it is the one used, even when it is not a string; "Name" is tried only in
    // its absence.
    const Json* nameValue = object.contains("name") ? field("name") : field("Name");
    if (!nameValue || !nameValue->is_string()) throw ContainerStorageError(kInvalidIdentity);
    const std::string name = nameValue->get<std::string>();
    if (!isValidMachineName(name)) throw ContainerStorageError(kInvalidIdentity);

    // Stays "Unknown" if neither key has the expected type. A text status takes priority over the
    // Running flag.
    std::string state = "Unknown";
    if (const Json* status = field("status"); status && status->is_string()) {
        state = status->get<std::string>();
    } else if (const Json* running = field("Running"); running && running->is_boolean()) {
        state = running->get<bool>() ? "Running" : "Stopped";
    }

    std::optional<std::string> location;
    // For colima the folder is derived from the name, for lima it is read from the output and must
    // be absolute. Other providers get no location here, so their size and identity stay unset;
    // for podman, scan fills in the location later.
    if (provider == Provider::colima) {
        location = inHome(".colima/_lima/" + colimaInstance(name));
    } else if (provider == Provider::lima) {
        const Json* dir = field("dir");
        if (!dir || !dir->is_string() || !dir->get_ref<const std::string&>().starts_with("/"))
            throw ContainerStorageError(kNoLimaLocation);
        location = dir->get<std::string>();
    }

    VirtualMachineStorage machine;
    machine.provider = provider;
    machine.nativeID = name;
    machine.name = name;
    machine.state = state;
    machine.location = location;
    if (location) {
        const auto measured = measure(*location);
        machine.measuredPaths.push_back(*location);
        machine.allocatedBytes = measured.complete ? measured.bytes : std::nullopt;
        if (provider == Provider::colima) {
            // deleteColima builds the same text and searches the covered paths for it, so the two
            // must change together.
            const std::string disk = inHome(".colima/_lima/_disks/" + colimaInstance(name) + "/datadisk");
            if (pathExistsNoFollow(disk)) {
                if (const auto diskBytes = measure(disk).bytes) {
                    machine.measuredPaths.push_back(disk);
                    // The data disk lies outside the instance folder and is added to it: 2 GB and
                    // 10 GB give 12 GB. If the folder itself was not fully measured, the total
                    // stays unknown instead of showing the disk alone.
                    machine.allocatedBytes = measured.complete
                                                 ? std::optional(saturatingAdd(*diskBytes, measured.bytes.value_or(0)))
                                                 : std::nullopt;
                }
            }
        }
        machine.identity = identity(*location);
    }
    machine.discoveredAt = m_clock.now();
    return machine;
}

// Used by scan and again before and after a removal, which makes IDs and identities comparable
// between them. One invalid object throws and discards the entire list.
std::vector<VirtualMachineStorage> VirtualMachineStorageService::inventory(Provider provider) const {
    if (provider == Provider::virtualBox) return virtualBoxInventory();
    const std::vector<std::string> arguments =
        provider == Provider::podman ? std::vector<std::string>{"machine", "list", "--format", "json"}
                                     : std::vector<std::string>{"list", "--json"};
    const std::string output = run(provider, arguments);
    std::vector<VirtualMachineStorage> machines;
    for (const auto& object : objects(output)) machines.push_back(machineFrom(provider, object));
    return machines;
}

std::vector<VirtualMachineStorage> VirtualMachineStorageService::virtualBoxInventory() const {
    const std::string list = run(Provider::virtualBox, {"list", "vms"});
    std::vector<Uuid> uuids;
    for (const auto line : nonEmptyLines(list)) {
        // Searches from the end because a machine's name may itself contain '{'. In the line "x"
        // {U}, with its quotes, the brace is at 4 and the length is 7, so 7 - 4 - 2 = 1 character
        // is cut out: U.
        const auto open = line.rfind('{');
        if (!line.ends_with('}') || open == std::string_view::npos) throw ContainerStorageError(kBadVirtualBoxIdentity);
        const auto uuid = Uuid::parse(line.substr(open + 1, line.size() - open - 2));
        if (!uuid) throw ContainerStorageError(kBadVirtualBoxIdentity);
        uuids.push_back(*uuid);
    }
    std::vector<VirtualMachineStorage> machines;
    // Runs the tool once for each machine. If one of these calls fails, the whole inventory fails.
    for (const auto& uuid : uuids) {
        const std::string text = uuid.string();
        const std::string info = run(Provider::virtualBox, {"showvminfo", text, "--machinereadable"});
        std::map<std::string, std::string, std::less<>> values;
        for (const auto line : nonEmptyLines(info)) {
            const auto equals = line.find('=');
            // Skips lines without '=', without a key or with nothing after the '='. An empty value
            // in quotes passes and is stored as an empty string.
            if (equals == std::string_view::npos || equals == 0 || equals + 1 == line.size()) continue;
            std::string_view value = line.substr(equals + 1);
            while (!value.empty() && value.front() == '"') value.remove_prefix(1);
            while (!value.empty() && value.back() == '"') value.remove_suffix(1);
            values.insert_or_assign(std::string(line.substr(0, equals)), std::string(value));
        }
        const auto config = values.find("CfgFile");
        // Values are not unescaped above, so a path with a backslash is refused rather than used
        // as it was printed. The path must also be absolute, because its folder is measured.
        if (config == values.end() || !config->second.starts_with("/") ||
            config->second.find('\\') != std::string::npos)
            throw ContainerStorageError(kBadVirtualBoxLocation);
        const std::string location = PathRules::deletingLastComponent(config->second);
        const auto measured = measure(location);
        VirtualMachineStorage machine;
        machine.provider = Provider::virtualBox;
        machine.nativeID = text;
        const auto name = values.find("name");
        machine.name = name == values.end() ? text : name->second;
        const auto state = values.find("VMState");
        machine.state = state == values.end() ? "Unknown" : state->second;
        machine.location = location;
        machine.allocatedBytes = measured.complete ? measured.bytes : std::nullopt;
        // Taken from the settings file, whereas location and size describe the folder around it.
        // removeOnce compares it with a value made here in the same way.
        machine.identity = identity(config->second);
        machine.discoveredAt = m_clock.now();
        machines.push_back(std::move(machine));
    }
    return machines;
}

// ---- Removal ----

VirtualMachineReceipt VirtualMachineStorageService::remove(const VirtualMachineRemoval& removal) {
    // Turns an error into a receipt that says nothing was removed, so the caller gets the same
    // type for success and failure.
    const auto failure = [&](std::string message) {
        return VirtualMachineReceipt{Uuid::random(), m_clock.now(), removal.machine.name,
                                     std::string(rawValue(removal.machine.provider)), false, std::move(message),
                                     std::nullopt, std::nullopt};
    };
    // exchange sets the flag and returns its old value in one step, so of two calls at once just
    // one sees false. The other leaves before the guard exists and does not touch the flag.
    if (m_removing.exchange(true)) return failure(kRemovalRunning);
    RemovingGuard guard(m_removing);
    try {
        return removeOnce(removal);
    } catch (const ContainerStorageError& e) {
        return failure(e.message());
    } catch (const std::exception& e) {
        return failure(localizedDescription(e));
    }
}

VirtualMachineReceipt VirtualMachineStorageService::removeOnce(const VirtualMachineRemoval& removal) {
    const auto& reviewed = removal.machine;
    // The result is dropped; the call serves to apply the checks of make once more at the time of
    // removal.
    VirtualMachineRemoval::make(reviewed, m_clock.now());
    // Has to come before the inventory, because the cache is a folder that no tool lists.
    if (reviewed.isDownloadCache) return trashImages(reviewed);

    const auto listed = [&](const std::vector<VirtualMachineStorage>& machines) {
        return std::find_if(machines.begin(), machines.end(),
                            [&](const VirtualMachineStorage& m) { return m.nativeID == reviewed.nativeID; });
    };
    // The reviewed entry may be out of date, so it is compared with a new listing. The machine
    // must still be there, be shut down, and have the same identity and location; otherwise
    // nothing is deleted.
    const auto before = inventory(reviewed.provider);
    const auto current = listed(before);
    if (current == before.end() || !VirtualMachineRemoval::isShutDown(current->state) ||
        current->identity != reviewed.identity || current->location != reviewed.location)
        throw ContainerStorageError(kMachineChanged);

    std::optional<std::string> note;
    // Machines go through their own tool, which also updates its records. Providers without a case
    // throw here, before anything has been changed.
    switch (reviewed.provider) {
        case Provider::lima: run(Provider::lima, {"delete", "--tty=false", reviewed.nativeID}); break;
        case Provider::virtualBox: run(Provider::virtualBox, {"unregistervm", reviewed.nativeID, "--delete"}); break;
        case Provider::colima: note = deleteColima(reviewed); break;
        default: throw ContainerStorageError(kUseOwnApp);
    }
    const std::string suffix = note ? " " + *note : std::string();
    const std::string providerName(rawValue(reviewed.provider));

    // Starts out as a success, since the delete command has returned without an error. The checks
    // below correct it where the new list says otherwise.
    VirtualMachineReceipt receipt{Uuid::random(), m_clock.now(), reviewed.name, providerName, true, {},
                                  std::nullopt, std::nullopt};
    std::optional<std::vector<VirtualMachineStorage>> after;
    try {
        after = inventory(reviewed.provider);
    } catch (const std::exception&) {
        // The deletion already ran; an unreadable list only leaves it unconfirmed.
        receipt.confirmed = false;
        receipt.message = providerName + " deleted it, but its list couldn\u2019t be read to confirm. Refresh to check." +
                          suffix;
        receipt.date = m_clock.now();
        return receipt;
    }
    // Four outcomes: the ID is gone, so the removal is confirmed; it has a different identity, so
    // a new machine took the name; it has none, so its folder can no longer be identified; or the
    // identity is the same and the machine is still there. The last case alone sets removed to
    // false.
    const auto still = listed(*after);
    if (still == after->end()) {
        receipt.message = kConfirmedRemoval + suffix;
    } else if (still->identity && still->identity != reviewed.identity) {
        receipt.message = "Removed. A new machine named " + reviewed.name + " is listed now; it wasn\u2019t touched." +
                          suffix;
    } else if (!still->identity) {
        receipt.confirmed = false;
        receipt.message = "Its folder is gone, but " + providerName + " still lists it. Refresh to check." + suffix;
    } else {
        receipt.removed = false;
        receipt.message = kStillListed;
    }
    receipt.date = m_clock.now();
    return receipt;
}

VirtualMachineReceipt VirtualMachineStorageService::trashImages(const VirtualMachineStorage& machine) const {
    // Checked directly before the move, so that a folder replaced since the scan is not thrown
    // away in place of the reviewed one.
    if (!machine.location || identity(*machine.location) != machine.identity)
        throw ContainerStorageError(kImagesChanged);
    const auto landed = m_trash(*machine.location);
    return VirtualMachineReceipt{Uuid::random(), m_clock.now(), machine.name, std::string(rawValue(machine.provider)),
                                 true, kMovedToTrash, landed, std::nullopt};
}

std::optional<std::string> VirtualMachineStorageService::deleteColima(const VirtualMachineStorage& machine) const {
    // Both conditions are tested before the first command, while a refusal still leaves the
    // machine untouched.
    if (!m_limactl) throw ContainerStorageError(kNoLimactl);
    if (!machine.identity) throw ContainerStorageError(kUnconfirmedColima);
    const std::string instance = colimaInstance(machine.nativeID);
    const std::string limaHome = inHome(".colima/_lima");
    // Goes first and may throw, which ends the removal with the data disk still in place.
    lima(limaHome, {"delete", "--tty=false", instance});
    const std::string disk = inHome(".colima/_lima/_disks/" + instance + "/datadisk");
    const auto covered = machine.coveredPaths();
    // The disk is deleted only if it was part of the reviewed entry and so of the size shown.
    // Otherwise it is left alone and no note is returned.
    if (std::find(covered.begin(), covered.end(), disk) == covered.end()) return std::nullopt;
    // The instance is already gone at this point. An exception would make the receipt say that
    // nothing was removed, so a failure becomes a note that is appended to the message.
    try {
        lima(limaHome, {"disk", "delete", instance});
    } catch (const ContainerStorageError& e) {
        return "Its data disk was kept: " + e.message() + " Delete ~/.colima/_lima/_disks/" + instance +
               " to free it.";
    } catch (const std::exception& e) {
        return "Its data disk was kept: " + localizedDescription(e) + " Delete ~/.colima/_lima/_disks/" + instance +
               " to free it.";
    }
    return std::nullopt;
}

void VirtualMachineStorageService::lima(const std::string& limaHome, const std::vector<std::string>& arguments) const {
    // env sets LIMA_HOME for this one process and leaves the service's own environment unchanged.
    // The command reads like "env LIMA_HOME=/home/a/.colima/_lima /usr/bin/limactl delete
    // --tty=false colima". m_limactl must be set; deleteColima checks that before calling.
    std::vector<std::string> all{"LIMA_HOME=" + limaHome, *m_limactl};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = m_runner.run("/usr/bin/env", all, kColimaTimeout, {});
    if (result.status != 0) throw ContainerStorageError(lastCharacters(result.output, kFailureTail));
}

}  // namespace dravik
