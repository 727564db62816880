#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Clock.h"
#include "platform/DiskTools.h"
#include "platform/PartitionRescanner.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

constexpr double kPollSeconds = 0.05;

std::optional<std::int64_t> number(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    return std::stoll(text);
}

// "NR START SECTORS" lines of partx's listing.
std::optional<std::vector<PartitionExtent>> parseTable(const std::string& output) {
    std::vector<PartitionExtent> table;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream fields(line);
        PartitionExtent extent;
        if (!(fields >> extent.number >> extent.start >> extent.sectors)) return std::nullopt;
        table.push_back(extent);
    }
    std::sort(table.begin(), table.end());
    return table;
}

}  // namespace

std::vector<PartitionExtent> kernelPartitions(const std::string& sys, const std::string& disk) {
    std::vector<PartitionExtent> found;
    const std::string folder = sys + "/class/block/" + disk;
    DIR* handle = ::opendir(folder.c_str());
    if (!handle) return found;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.rfind(disk, 0) != 0) continue;
        const std::string child = folder + "/" + name;
        const auto partition = number(child + "/partition");
        const auto start = number(child + "/start");
        const auto size = number(child + "/size");
        if (partition && start && size) found.push_back({static_cast<int>(*partition), *start, *size});
    }
    ::closedir(handle);
    std::sort(found.begin(), found.end());
    return found;
}

bool waitForKernelPartitions(Clock& clock, const std::string& sys, const std::string& disk,
                             const std::vector<PartitionExtent>& expected, double seconds) {
    const std::uint64_t deadline = clock.continuousNanoseconds() + static_cast<std::uint64_t>(seconds * 1e9);
    for (;;) {
        if (kernelPartitions(sys, disk) == expected) return true;
        if (clock.continuousNanoseconds() >= deadline) return false;
        clock.sleepFor(kPollSeconds, std::stop_token());
    }
}

PartitionRescan PartxPartitionRescanner::rescan(const std::string& disk) {
    const std::string device = m_dev + "/" + disk;
    PartitionRescan rescan;
    const DiskToolResult listed =
        DiskTools::run(m_runner, {"partx", "--show", "--noheadings", "-o", "NR,START,SECTORS", device});
    if (listed.status != 0) return {{1, DiskTools::lastLines(listed.output)}, {}};
    auto table = parseTable(listed.output);
    if (!table) return {{1, "partx printed a table that couldn’t be read.\n"}, {}};
    rescan.expected = *table;

    // The kernel refuses to drop or move a partition anyone holds open, and
    // another program's probe (a desktop's disk watcher, a FUSE daemon still
    // on its way out after an unmount) holds one for a moment.
    const auto runUntilFree = [&](const std::vector<std::string>& argv) {
        return DiskTools::runWhileRefused(m_runner, m_clock, argv, m_busySeconds);
    };
    // partx --update adds and resizes, but never removes what the table lost.
    for (const PartitionExtent& held : kernelPartitions(m_sys, disk)) {
        const bool kept = std::any_of(table->begin(), table->end(), [&](const PartitionExtent& entry) {
            return entry.number == held.number && entry.start == held.start;
        });
        if (kept) continue;
        const DiskToolResult removed = runUntilFree({"partx", "--delete", "--nr", std::to_string(held.number), device});
        if (removed.status != 0) return {{1, DiskTools::lastLines(removed.output)}, rescan.expected};
    }
    // An empty table is no range partx can update. Without a range partx
    // counts the table's entries, not their numbers, and leaves out a
    // partition numbered past a gap (the first one deleted, say).
    if (!table->empty()) {
        const std::string range = "1:" + std::to_string(table->back().number);
        const DiskToolResult updated = runUntilFree({"partx", "--update", "--nr", range, device});
        if (updated.status != 0) return {{1, DiskTools::lastLines(updated.output)}, rescan.expected};
    }
    rescan.result = {0, {}};
    return rescan;
}

}  // namespace dravik

namespace dravik {
namespace {
std::atomic<PartitionRescanner*> g_installedRescanner{nullptr};
}  // namespace

PartitionRescanner& processPartitionRescanner() {
    if (PartitionRescanner* installed = g_installedRescanner.load()) return *installed;
    static PartxPartitionRescanner partx(ProcessRunner::system(), Clock::system());
    return partx;
}

void setProcessPartitionRescanner(PartitionRescanner* rescanner) { g_installedRescanner.store(rescanner); }

}  // namespace dravik
