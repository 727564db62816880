#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "devtools/HeldFile.h"
#include "devtools/HeldFileHolder.h"

namespace dravik {

// Finds deleted files that processes hold open and asks their holders to
// quit: what the storage map needs, replaceable in its tests. Every function
// may be called from any thread.
struct HeldFileFinder {
    // Blocking: the held files on those devices.
    std::function<std::vector<HeldFile>(const std::set<std::uint64_t>& devices)> find;
    // Sends the quit requests (forced: makes them quit) and returns at once.
    std::function<void(const std::vector<HeldFileHolder>& holders, bool force)> quit;
    // Whether the process still runs under the holder's name.
    std::function<bool(const HeldFileHolder& holder)> isRunning;

    // The system's processes: files of at least 10,000,000 bytes, held by any
    // process but this one.
    static HeldFileFinder live();
};

}  // namespace dravik
