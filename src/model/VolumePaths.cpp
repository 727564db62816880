/*
 * Relates paths to volumes by comparing text, keeping no state between calls. Overlap and rebasing
 * first split both paths into standardised components, so a match ends at a whole folder name.
 * volumeID compares its strings as given, so a path and a mount path spelled differently do not
 * match there.
 */
#include "model/VolumePaths.h"

#include <algorithm>
#include <cstddef>

#include "core/PathRules.h"

namespace dravik::VolumePaths {

namespace {

// Characters, not bytes: a mount path's length is compared as the person reads it.
std::size_t characterCount(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (0xC3 0xA9) counts
    // once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<std::string> standardizedComponents(std::string_view path) {
    return PathRules::pathComponents(PathRules::standardize(path));
}

bool componentsOverlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto& longer = a.size() >= b.size() ? a : b;
    const auto& shorter = a.size() >= b.size() ? b : a;
    // std::equal takes its length from the first range, so the shorter list must come first; an
    // empty list overlaps with anything.
    return std::equal(shorter.begin(), shorter.end(), longer.begin());
}

bool pathsIntersect(std::string_view a, std::string_view b) {
    return componentsOverlap(standardizedComponents(a), standardizedComponents(b));
}

std::optional<std::string> rebasedPath(const std::string& path, const std::optional<std::string>& recordedRoot,
                                       const StorageVolume& volume) {
    if (volume.isStartup) return path;
    if (!recordedRoot) return std::nullopt;
    const auto root = standardizedComponents(*recordedRoot);
    const auto components = standardizedComponents(path);
    // The size check must come first, or std::equal could read past the end of components.
    if (components.size() < root.size() || !std::equal(root.begin(), root.end(), components.begin()))
        return std::nullopt;
    std::string rebased = volume.mountPath;
    // With root /Volumes/Old and mount path /Volumes/New, /Volumes/Old/a/b skips three components
    // and becomes /Volumes/New/a/b.
    for (std::size_t i = root.size(); i < components.size(); ++i) rebased = PathRules::appending(rebased, components[i]);
    return rebased;
}

std::optional<std::string> volumeID(const std::string& path, const std::vector<StorageVolume>& volumes) {
    const StorageVolume* best = nullptr;
    std::size_t bestLength = 0;
    for (const StorageVolume& volume : volumes) {
        const std::string& mount = volume.mountPath;
        // The separator check keeps /Volumes/AB out of /Volumes/A; "/" needs its own case because
        // no second slash follows it.
        const bool holds = mount == "/" || mount == path ||
                           (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 &&
                            path[mount.size()] == '/');
        if (!holds) continue;
        const std::size_t length = characterCount(mount);
        if (!best || length > bestLength) {
            best = &volume;
            bestLength = length;
        }
    }
    if (!best) return std::nullopt;
    return best->id;
}

}  // namespace dravik::VolumePaths
