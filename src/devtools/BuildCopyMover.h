#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/BuildCopy.h"

namespace dravik {

// Gathers the entries of old build copies into one carrier folder inside
// the target folder, so that the carrier can go to the Trash as one item,
// and merges a carrier back on restore. Every move is an exclusive rename
// relative to open folders: nothing that exists at a destination is ever
// replaced, and a stored path never leads out of its folder or through a
// link. Runs on the cleanup executor's thread, one cleanup at a time.
struct BuildCopyMover {
    static constexpr std::string_view listName = "Moved by Dravik.txt";
    static constexpr std::string_view carrierSuffix = " old build copies";
    static constexpr int maxCarrierTries = 50;
    static constexpr std::string_view carrierNote = "Dravik is moving old build copies here.\n";

    struct Staged {
        std::vector<BuildCopy> copies;  // every copy of which at least one entry moved, whole, in staging order
        std::int64_t bytes = 0;         // the `bytes` of the entries that moved
        // Entries that moved. A hard link already counted elsewhere moves with
        // 0 bytes, so whether anything moved is told by this count, not by `bytes`.
        std::int64_t entriesMoved = 0;
    };

    struct Merged {
        std::int64_t moved = 0;   // entries moved back (at any depth)
        std::int64_t stayed = 0;  // entries left in the carrier because their place was taken
    };

    // Makes "<project> old build copies" (then "… 2" up to "… 50") in
    // `parent` with mode 0755 and writes the first note into it. Throws
    // TessikError::unavailable when no name is free or the folder cannot be
    // made, and std::system_error when the note cannot be written (the empty
    // carrier then stays).
    static std::string makeCarrier(const std::string& parent, const std::string& project);

    // Moves every entry of `copies` from `target` to the same relative path
    // in `carrier`. An entry whose path is not plain and relative, leads
    // through a link, or whose destination exists stays where it is and is
    // not counted. Afterwards the note lists the moved paths.
    static Staged stage(const std::vector<BuildCopy>& copies, const std::string& target, const std::string& carrier);

    // Removes the note, merges the carrier into `target` and removes the
    // carrier when nothing stayed in it.
    static Merged mergeBack(const std::string& carrier, const std::string& target);

    // Moves each entry of `source` to the same name in `destination`; where
    // the name is taken and both sides are folders, merges them entry by
    // entry and removes the emptied source folder; anything else stays.
    static void merge(const std::string& source, const std::string& destination, Merged& merged);

    // Merges back every carrier left directly inside `folder`: a folder
    // named like a carrier that holds the note.
    static void returnLeftovers(const std::string& folder);

    // The profiles whose entries `carrier` holds (unsorted).
    static std::vector<std::string> profiles(const std::string& carrier);

    // The text of the note after staging.
    static std::string stagedNote(const std::string& target, std::vector<std::string> movedPaths);

    // "<anything> old build copies", optionally followed by " " and a number
    // from 2 to 50.
    static bool isCarrierName(std::string_view name);
};

}  // namespace dravik
