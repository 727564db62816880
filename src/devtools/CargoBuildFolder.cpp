/*
 * Finds build copies in a Cargo target folder that newer builds of the same crate have left
 * behind. The analysis lists the profiles, gathers the entries of each profile into copies by
 * build hash, adds the incremental folders as copies of their own, then groups all copies by
 * crate. A copy stays when it is close in age to the newest of its group or when a build output is
 * linked to one of its files; the others are returned as old. One set of seen file identities is
 * shared by all profiles of an analysis, so sizes depend on the order of the walk.
 */
#include "devtools/CargoBuildFolder.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/CargoTargetFolder.h"
#include "core/FileInspection.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/TreeSize.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

// Subfolders whose names carry a build hash, in the order they are read:
// the crate name of a hash comes from the first two, "deps" only gives a
// fallback.
constexpr std::array<std::string_view, 3> kHashFolders = {".fingerprint", "build", "deps"};
// Only names with these endings lose a leading "lib" when the crate name is taken from "deps".
constexpr std::array<std::string_view, 5> kLibrarySuffixes = {".rlib", ".rmeta", ".dylib", ".a", ".so"};
constexpr std::size_t kHashLength = 16;


// An unreadable folder reads as empty.
std::vector<std::string> namesIn(const DirectoryHandle& dir) { return entryNames(dir); }

std::vector<std::string> directoriesIn(const DirectoryHandle& dir) {
    auto names = namesIn(dir);
    std::erase_if(names, [&](const std::string& n) { return !isDirectoryAt(dir, n); });
    return names;
}

// Cargo names outputs "<name>-<16 lowercase hex digits>", optionally
// followed by an extension. The leftmost such position counts.
struct HashedName {
    // Both views point into the name that was parsed, so that string must outlive them.
    std::string_view prefix;
    std::string_view hash;
};

// "serde-0123456789abcdef.d" has its dash at 5 and its digits at 6 to 21, and the dot at 22 ends
// the match. The search starts at 1, so the prefix is never empty.
std::optional<HashedName> hashedName(std::string_view name) {
    if (name.size() < kHashLength + 1) return std::nullopt;
    for (std::size_t k = 1; k + kHashLength < name.size(); ++k) {
        if (name[k] != '-') continue;
        std::string_view digits = name.substr(k + 1, kHashLength);
        bool hex = std::all_of(digits.begin(), digits.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (!hex) continue;
        std::size_t after = k + 1 + kHashLength;
        // A seventeenth digit or other text after the hash rules this position out, and the search
        // goes on to the next dash.
        if (after == name.size() || name[after] == '.') return HashedName{name.substr(0, k), digits};
    }
    return std::nullopt;
}

// Folds case and dashes so that "My-Crate" and "my_crate" land in the same crate group.
std::string crateName(std::string_view text) {
    std::string name = lowercased(text);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Holds references only: the identity set and the stop token belong to the caller and must outlive
// it.
struct Examination {
    bool measuring;
    TreeSize::IdentitySet& seen;
    const std::stop_token& stop;
};

// One entry of a copy: `name` inside `dir`, recorded under `path`.
std::optional<BuildCopy::Entry> entryAt(const DirectoryHandle& dir, std::string_view name, std::string path,
                                        Examination& how) {
    auto status = dir.statAt(name);
    if (!status) return std::nullopt;
    BuildCopy::Entry entry;
    entry.path = std::move(path);
    entry.identity = FileInspection::identity(*status);
    entry.modified = status->modified;
    if (status->type == FileType::directory) {
        // A folder is as new as its newest direct child.
        if (auto inner = DirectoryHandle::openAt(dir, name)) {
            for (const auto& child : namesIn(*inner))
                if (auto s = inner->statAt(child); s && s->modified > entry.modified) entry.modified = s->modified;
        }
        if (how.measuring) {
            auto measured = TreeSize::measure(dir, name, how.seen, how.stop);
            entry.bytes = measured.bytes;
            entry.files = measured.files;
        }
        return entry;
    }
    entry.files = 1;
    // A plain file's size comes with its stat, so it is recorded even when measuring is off.
    entry.bytes = status->allocatedSize;
    // A file with several names adds its bytes once; a later entry for it still counts as one file
    // but carries 0 bytes.
    if (!TreeSize::countsAtFirstName(how.seen, entry.identity, status->linkCount)) entry.bytes = 0;
    return entry;
}

std::int64_t entryBytes(const BuildCopy& copy) {
    std::int64_t sum = 0;
    for (const auto& e : copy.entries) sum = saturatingAdd(sum, e.bytes);
    return sum;
}

// A copy without entries gives the distant past, so it never sets the newest date of a group that
// has a dated copy.
Date newestOf(const BuildCopy& copy) {
    Date newest = Date::distantPast();
    for (const auto& e : copy.entries) newest = std::max(newest, e.modified);
    return newest;
}

// The crate count leaves out incremental groups, but the kept bytes include them.
struct ProfileResult {
    std::vector<BuildCopy> old;
    std::int64_t crates = 0;
    std::int64_t keptBytes = 0;
};

// Identities of regular files with more than one link in the profile folder
// and its "examples": the outputs a build linked from its deps.
std::unordered_set<FileSystemIdentity> linkedOutputs(const DirectoryHandle& profile) {
    std::unordered_set<FileSystemIdentity> linked;
    auto collect = [&](const DirectoryHandle& dir) {
        for (const auto& name : namesIn(dir)) {
            auto s = dir.statAt(name);
            if (s && s->type == FileType::regular && s->linkCount > 1) linked.insert(FileInspection::identity(*s));
        }
    };
    collect(profile);
    if (auto examples = DirectoryHandle::openAt(profile, "examples")) collect(*examples);
    return linked;
}

ProfileResult analyzeProfile(const DirectoryHandle& target, const std::string& profile, Examination& how) {
    ProfileResult result;
    auto folder = openDirectoryBeneath(target, profile);
    if (!folder) return result;
    // Hard links share one identity, so these can be matched below with the entries of each copy.
    const auto linked = linkedOutputs(*folder);

    // The crate name from ".fingerprint" or "build" wins; the fallback is used only for a hash
    // seen in "deps" alone.
    struct HashGroup {
        std::optional<std::string> crate;
        std::string fallback;
        std::vector<BuildCopy::Entry> entries;
    };
    std::map<std::string, HashGroup> groups;
    for (std::string_view sub : kHashFolders) {
        auto dir = DirectoryHandle::openAt(*folder, sub);
        if (!dir) continue;
        for (const auto& name : namesIn(*dir)) {
            throwIfStopped(how.stop);
            auto hashed = hashedName(name);
            // A name that is not UTF-8 could not be stored and found again.
            if (!hashed || !isValidUTF8(name)) continue;
            auto entry = entryAt(*dir, name, profile + "/" + std::string(sub) + "/" + name, how);
            if (!entry) continue;
            auto [it, created] = groups.try_emplace(std::string(hashed->hash));
            HashGroup& group = it->second;
            // The fallback comes from the first entry met with this hash; later ones leave it as
            // it is.
            if (created) {
                std::string_view base = hashed->prefix;
                bool library = std::any_of(kLibrarySuffixes.begin(), kLibrarySuffixes.end(),
                                           [&](std::string_view s) { return name.ends_with(s); });
                // "libserde-0123456789abcdef.rlib" has the prefix "libserde" and gives "serde",
                // while a file without a library ending keeps its "lib".
                if (library && base.starts_with("lib")) base.remove_prefix(3);
                group.fallback = crateName(base);
            }
            if (sub != "deps") group.crate = crateName(hashed->prefix);
            group.entries.push_back(std::move(*entry));
        }
    }

    std::vector<BuildCopy> copies;
    for (auto& [hash, group] : groups) {
        // Directory order is arbitrary; sorting by path gives the same entry list for the same
        // files.
        std::sort(group.entries.begin(), group.entries.end(),
                  [](const auto& a, const auto& b) { return a.path < b.path; });
        // The key joins profile and hash, as in "debug/0123456789abcdef", so the same hash in two
        // profiles makes two copies.
        copies.push_back(BuildCopy{profile + "/" + hash, profile, group.crate.value_or(group.fallback),
                                   std::move(group.entries)});
    }
    // One linked file keeps its whole copy. This runs before the incremental copies are added, so
    // those are judged by age alone.
    std::unordered_set<std::string> linkedKeys;
    for (const auto& copy : copies)
        for (const auto& e : copy.entries)
            if (linked.count(e.identity)) linkedKeys.insert(copy.key);

    if (auto dir = DirectoryHandle::openAt(*folder, CargoBuildFolder::incrementalFolder)) {
        for (const auto& name : namesIn(*dir)) {
            throwIfStopped(how.stop);
            // The last dash separates crate from suffix: "my-app-1abc" gives "my_app". The suffix
            // need not be a 16-digit hash here, but the part before it must not be empty.
            auto dash = name.rfind('-');
            if (dash == std::string::npos || dash == 0 || !isValidUTF8(name)) continue;
            std::string path = profile + "/" + std::string(CargoBuildFolder::incrementalFolder) + "/" + name;
            auto entry = entryAt(*dir, name, path, how);
            if (!entry) continue;
            // The prefix puts incremental folders in groups of their own, so a fresh one does not
            // make the compiled copies of its crate look old. Each is a copy with a single entry,
            // and its path is also its key.
            copies.push_back(BuildCopy{path, profile,
                                       std::string(CargoBuildFolder::incrementalCratePrefix) +
                                           crateName(std::string_view(name).substr(0, dash)),
                                       {std::move(*entry)}});
        }
    }

    // Holds indices into the copies, so the vector must not be reordered or shrunk from here on.
    std::map<std::string, std::vector<std::size_t>> byCrate;
    for (std::size_t i = 0; i < copies.size(); ++i) byCrate[copies[i].crate].push_back(i);
    for (const auto& [crate, members] : byCrate) {
        Date groupNewest = Date::distantPast();
        // The newest date has to be known before the next loop moves copies out, since a moved
        // copy has lost its entries.
        for (std::size_t i : members) groupNewest = std::max(groupNewest, newestOf(copies[i]));
        if (!crate.starts_with(CargoBuildFolder::incrementalCratePrefix)) ++result.crates;
        for (std::size_t i : members) {
            // With the newest copy at noon on day 10, one from noon on day 9 is exactly 86,400
            // seconds behind and stays; a second older and it is old. The newest copy passes its
            // own test, so every crate keeps at least one.
            bool stays = linkedKeys.count(copies[i].key) ||
                         newestOf(copies[i]) >= groupNewest - CargoBuildFolder::graceSeconds;
            if (stays)
                result.keptBytes = saturatingAdd(result.keptBytes, entryBytes(copies[i]));
            else
                result.old.push_back(std::move(copies[i]));
        }
    }
    return result;
}

// Looks one level down for "debug" and two levels down for a target triple with its profiles. A
// folder counts as a profile when it holds ".fingerprint".
std::vector<std::string> profilesIn(const DirectoryHandle& target) {
    std::vector<std::string> profiles;
    for (const auto& d : directoriesIn(target)) {
        if (d.starts_with(".") || !isValidUTF8(d)) continue;
        auto dir = DirectoryHandle::openAt(target, d);
        if (!dir) continue;
        if (dir->statAt(BuildCopyMover::listName)) continue;  // a carrier
        if (isDirectoryAt(*dir, CargoBuildFolder::fingerprintFolder)) {
            profiles.push_back(d);
            // A folder that is itself a profile is not searched for further profiles.
            continue;
        }
        for (const auto& s : directoriesIn(*dir)) {
            if (s.starts_with(".") || !isValidUTF8(s)) continue;
            auto inner = DirectoryHandle::openAt(*dir, s);
            if (inner && isDirectoryAt(*inner, CargoBuildFolder::fingerprintFolder)) profiles.push_back(d + "/" + s);
        }
    }
    std::sort(profiles.begin(), profiles.end());
    return profiles;
}

}  // namespace

bool CargoBuildFolder::isTargetFolder(const std::string& folder) { return isCargoTargetFolder(folder); }

std::vector<std::string> CargoBuildFolder::profiles(const std::string& target) {
    auto dir = DirectoryHandle::open(target);
    return dir ? profilesIn(*dir) : std::vector<std::string>{};
}

std::vector<std::string> CargoBuildFolder::names(const std::string& folder) {
    auto dir = DirectoryHandle::open(folder);
    return dir ? namesIn(*dir) : std::vector<std::string>{};
}

CargoBuildFolder::Analysis CargoBuildFolder::analyze(const std::string& target, bool measuring,
                                                     std::stop_token stop) {
    // A stop requested beforehand ends the call before the disk is touched.
    throwIfStopped(stop);
    Analysis analysis;
    auto dir = DirectoryHandle::open(target);
    if (!dir) return analysis;
    // A file linked into two profiles is measured in the one that sorts first and adds nothing in
    // the second.
    TreeSize::IdentitySet seen;
    Examination how{measuring, seen, stop};
    for (const auto& profile : profilesIn(*dir)) {
        auto result = analyzeProfile(*dir, profile, how);
        for (auto& copy : result.old) analysis.copies.push_back(std::move(copy));
        // Crates are counted per profile: one crate kept in both "debug" and "release" adds 2.
        analysis.keptCrates = saturatingAdd(analysis.keptCrates, result.crates);
        analysis.keptBytes = saturatingAdd(analysis.keptBytes, result.keptBytes);
    }
    // Each profile delivers its copies in crate order; sorting by key gives one order for the
    // whole list.
    std::stable_sort(analysis.copies.begin(), analysis.copies.end(),
                     [](const BuildCopy& a, const BuildCopy& b) { return a.key < b.key; });
    // A walk cut short by the request returns partial sizes: never hand those on.
    throwIfStopped(stop);
    return analysis;
}

std::string CargoBuildFolder::summary(const std::vector<BuildCopy>& copies) {
    // Each number picks its own plural, as in "2 old copies of 1 crate".
    const auto n = static_cast<std::int64_t>(copies.size());
    const auto m = distinctCrates(copies);
    auto& formatters = SharedFormatters::shared();
    return formatters.count(n) + (n == 1 ? " old copy of " : " old copies of ") + formatters.count(m) +
           (m == 1 ? " crate" : " crates");
}

}  // namespace dravik
