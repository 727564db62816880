#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// Where the person's Trash folders are, after the freedesktop.org Trash
// specification. Wherever the product speaks of "the Trash" of the home
// folder or of a volume, these folders stand in; `files` holds the items and
// `info` their ".trashinfo" records.
namespace TrashLocations {

struct Trash {
    std::string base;  // the Trash folder itself
    std::string files() const { return base + "/files"; }
    std::string info() const { return base + "/info"; }
    bool operator==(const Trash&) const = default;
};

// $XDG_DATA_HOME/Trash.
Trash home();

// The Trash of the volume mounted at `root` for user `uid`:
// "<root>/.Trash/<uid>" when "<root>/.Trash" is a real folder (not a link)
// with the sticky bit, else "<root>/.Trash-<uid>". Nothing is created.
Trash forVolume(const std::string& root, std::uint32_t uid);

// Both per-volume forms that may hold the user's items, the preferred first.
std::vector<Trash> allForVolume(const std::string& root, std::uint32_t uid);

std::uint32_t currentUserID();

}  // namespace TrashLocations
}  // namespace dravik
