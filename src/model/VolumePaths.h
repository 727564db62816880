#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/StorageVolume.h"

namespace dravik::VolumePaths {

// Pure path functions of the working volume, on text alone: nothing is
// resolved against the working folder and no link is followed, so a
// relative path never matches an absolute one.

// The components of the standardised path ("/" first for an absolute one).
std::vector<std::string> standardizedComponents(std::string_view path);
// The longer list begins with every component of the shorter one.
bool componentsOverlap(const std::vector<std::string>& a, const std::vector<std::string>& b);

// One path lies inside the other, or both are the same after standardising.
bool pathsIntersect(std::string_view a, std::string_view b);

// A path recorded under `recordedRoot`, moved onto the volume's current
// mount path. Unchanged on the startup volume; none without a recorded root
// or when the path does not lie under it.
std::optional<std::string> rebasedPath(const std::string& path, const std::optional<std::string>& recordedRoot,
                                       const StorageVolume& volume);

// The id of the listed volume whose mount path holds `path` most closely
// ("/" holds every path); on equal lengths the earlier volume wins.
std::optional<std::string> volumeID(const std::string& path, const std::vector<StorageVolume>& volumes);

}  // namespace dravik::VolumePaths
