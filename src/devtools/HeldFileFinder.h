#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "devtools/HeldFile.h"
#include "devtools/HeldFileHolder.h"

namespace dravik {

// Finds deleted files that processes hold open and asks their holders to
// quit. Only what the storage map needs is declared here; the live finder
// (the /proc walk and the signals) belongs with the system probes and is
// injected by the application. Every function may be called from any thread.
struct HeldFileFinder {
    // Blocking: the held files on those devices.
    std::function<std::vector<HeldFile>(const std::set<std::uint64_t>& devices)> find;
    // Sends the quit requests (forced: makes them quit) and returns at once.
    std::function<void(const std::vector<HeldFileHolder>& holders, bool force)> quit;
    // Whether the process still runs under the holder's name.
    std::function<bool(const HeldFileHolder& holder)> isRunning;
};

}  // namespace dravik
