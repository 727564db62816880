#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "devtools/HeldFile.h"
#include "devtools/HeldFileHolder.h"
#include "platform/ProcessTable.h"
#include "platform/SystemLog.h"

namespace dravik {

// Finds deleted files that processes still hold open, through descriptors or
// memory mappings, and asks their holders to quit. Every operation is
// synchronous and may run on any thread; a process that ends during a scan,
// or that belongs to another user, is missed without error.
namespace HeldFileScan {

inline constexpr std::int64_t kDefaultMinimumSize = 10'000'000;

// The devices whose held files count for a volume: that of `mountPath` and,
// for the startup volume, that of its data volume. A path that cannot be
// examined adds nothing, so the set may be empty.
std::set<std::uint64_t> devices(const std::string& mountPath, bool isStartup);

// The deleted regular files on `devices` that some process other than
// `excluding` holds, of at least `minimumSize` allocated bytes, largest
// first. Each names the path and size its first holder (by pid) gave and its
// holders by pid. A file mapped by a process whose mappings may not be
// examined (without root) counts only when some process holds it open
// through a descriptor.
std::vector<HeldFile> files(const std::set<std::uint64_t>& devices, int excluding, std::int64_t minimumSize,
                            const ProcessTable& table = ProcessTable::system());

// Sends SIGTERM (SIGKILL when forced) to each holder that still runs under
// its name and logs what happened; returns at once without waiting.
void quit(const std::vector<HeldFileHolder>& holders, bool force, const ProcessTable& table = ProcessTable::system(),
          SystemLog& log = SystemLog::system());

// The process's display name; empty when it cannot be read.
std::string name(int pid, const ProcessTable& table = ProcessTable::system());

// Whether the process still runs under the holder's name and may be signalled.
bool isRunning(const HeldFileHolder& holder, const ProcessTable& table = ProcessTable::system());

}  // namespace HeldFileScan
}  // namespace dravik
