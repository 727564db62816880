/*
 * Finds deleted files that still take up space because a process has them open or mapped, and
 * signals those processes. The search notes files per process, merges them by device and inode,
 * and then adds processes whose mappings could not be examined but match a file found elsewhere.
 * All process access goes through a process table passed in as a parameter. The live finder binds
 * these functions to this process's own pid and the default size limit.
 */
#include "devtools/HeldFileScan.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <system_error>
#include <utility>

#include "devtools/HeldFileFinder.h"
#include "platform/FileSystem.h"

namespace dravik::HeldFileScan {
namespace {

using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

struct Noted {
    std::string path;
    std::int64_t bytes = 0;
};

struct Held {
    std::string path;
    std::int64_t bytes = 0;
    std::vector<HeldFileHolder> holders;
};

// A deleted regular file on one of the devices, with what stat said of it.
bool counts(const ProcessFile& file, const std::set<std::uint64_t>& devices) {
    // A link count of 0 means that no name is left for the file, so only open holders keep its
    // space in use.
    return file.status && file.status->linkCount == 0 && file.status->isRegular && devices.contains(file.device);
}

}  // namespace

// Collects the devices in a set, so two paths on the same device give one entry.
std::set<std::uint64_t> devices(const std::string& mountPath, bool isStartup) {
    std::set<std::uint64_t> result;
    if (auto status = statFollow(mountPath)) result.insert(status->device);
    // The data half of a split startup volume; absent on most systems.
    if (isStartup) {
        if (auto status = statFollow("/System/Volumes/Data")) result.insert(status->device);
    }
    return result;
}

std::vector<HeldFile> files(const std::set<std::uint64_t>& devices, int excluding, std::int64_t minimumSize,
                            const ProcessTable& table) {
    // No file can match an empty device set, so the walk over all processes is spared.
    if (devices.empty()) return {};
    std::map<Key, Held> found;
    std::map<int, std::string> names;  // looked up only for processes that hold something
    auto holderOf = [&](int pid) {
        auto [it, added] = names.try_emplace(pid);
        if (added) it->second = name(pid, table);
        return HeldFileHolder{pid, it->second};
    };
    // Mappings that could not be examined, for a match with what descriptors showed.
    std::vector<std::pair<int, Key>> unexamined;

    for (const int pid : table.allProcesses()) {
        if (pid <= 0 || pid == excluding) continue;
        // Keyed by file, so a process with several descriptors on one file becomes a single
        // holder.
        std::map<Key, Noted> own;  // a later note of one file replaces the earlier
        for (const ProcessFile& file : table.openFiles(pid))
            if (counts(file, devices)) own[{file.device, file.inode}] = {file.path, file.status->allocatedSize};
        for (const ProcessFile& file : table.mappedFiles(pid)) {
            const Key key{file.device, file.inode};
            if (counts(file, devices)) {
                own[key] = {file.path, file.status->allocatedSize};
            } else if (!file.status && devices.contains(file.device)) {
                // The mapping has no status, so it cannot prove the file is deleted. It counts
                // only if a descriptor of this process has shown the same file; otherwise it waits
                // until every process has been read.
                if (auto it = own.find(key); it != own.end())
                    it->second.path = file.path;  // open and mapped: the mapping names it
                else
                    unexamined.emplace_back(pid, key);
            }
        }
        if (own.empty()) continue;
        const HeldFileHolder holder = holderOf(pid);
        for (auto& [key, noted] : own) {
            // The first process to show a file sets its path and size; later ones only add
            // themselves as holders.
            auto [it, added] = found.try_emplace(key);
            if (added) {
                it->second.path = std::move(noted.path);
                it->second.bytes = noted.bytes;
            }
            it->second.holders.push_back(holder);
        }
    }
    // Must follow the full walk: if pid 40 maps a file that only pid 90 has open, the file is not
    // yet known when 40 is read.
    for (const auto& [pid, key] : unexamined) {
        auto it = found.find(key);
        if (it == found.end()) continue;  // missed: nobody shows it through a descriptor
        auto& holders = it->second.holders;
        // One process can map a file several times, or already be listed; it is added once.
        if (std::none_of(holders.begin(), holders.end(), [&](const HeldFileHolder& h) { return h.pid == pid; }))
            holders.push_back(holderOf(pid));
    }

    std::vector<HeldFile> result;
    for (auto& [key, held] : found) {
        // A file of exactly the minimum size is kept.
        if (held.bytes < minimumSize) continue;
        // The late additions above were appended at the end, so the pid order has to be restored.
        std::sort(held.holders.begin(), held.holders.end(),
                  [](const HeldFileHolder& a, const HeldFileHolder& b) { return a.pid < b.pid; });
        result.push_back(HeldFile{key.first, key.second, std::move(held.path), held.bytes, std::move(held.holders)});
    }
    // Largest first; files of equal size keep the device and inode order of the map.
    std::stable_sort(result.begin(), result.end(), [](const HeldFile& a, const HeldFile& b) { return a.bytes > b.bytes; });
    return result;
}

void quit(const std::vector<HeldFileHolder>& holders, bool force, const ProcessTable& table, SystemLog& log) {
    if (holders.empty()) return;
    // A process can handle or ignore SIGTERM, for example to save its work, but not SIGKILL.
    const int signal = force ? SIGKILL : SIGTERM;
    const std::string signalName = force ? "SIGKILL" : "SIGTERM";
    for (const HeldFileHolder& holder : holders) {
        // The name goes along with the pid because the system reuses pids. One failed signal does
        // not stop the loop; its error text is logged and the next holder follows.
        const SignalOutcome outcome = table.signal(holder.pid, holder.name, signal);
        if (outcome.kind == SignalOutcome::Kind::skipped) continue;  // gone, or the pid is someone else's now
        const std::string result = outcome.kind == SignalOutcome::Kind::sent
                                       ? "sent"
                                       : std::generic_category().message(outcome.error);
        log.notice("HeldFiles", signalName + " " + holder.name + " (" + std::to_string(holder.pid) + "): " + result);
    }
}

// A process whose name cannot be found gets an empty one.
std::string name(int pid, const ProcessTable& table) { return table.name(pid).value_or(""); }

bool isRunning(const HeldFileHolder& holder, const ProcessTable& table) {
    // Signal 0 delivers nothing and only tests whether the process could be signalled. Any outcome
    // other than sent counts as not running.
    return table.signal(holder.pid, holder.name, 0).kind == SignalOutcome::Kind::sent;
}

}  // namespace dravik::HeldFileScan

namespace dravik {

HeldFileFinder HeldFileFinder::live() {
    // Read once and captured by value, so the finder leaves this process out of each search.
    const int own = ProcessTable::system().currentProcessID();
    return HeldFileFinder{
        [own](const std::set<std::uint64_t>& devices) {
            return HeldFileScan::files(devices, own, HeldFileScan::kDefaultMinimumSize);
        },
        [](const std::vector<HeldFileHolder>& holders, bool force) { HeldFileScan::quit(holders, force); },
        [](const HeldFileHolder& holder) { return HeldFileScan::isRunning(holder); },
    };
}

}  // namespace dravik
