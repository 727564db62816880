/*
 * Reads facts about the running process and its host from Linux system calls, /proc and the
 * standard library. The functions are independent of each other and can be called in any order.
 * Where a source is missing, the answer is nullopt, an empty path or, for the processor count, a
 * fallback. Only the executable's path is remembered between calls.
 */
#include "platform/SystemInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <string_view>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/linux/ProcStat.h"

namespace dravik {

std::size_t availableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The mask holds just the processors this thread may run on: pinned to 2 of 16, the answer is
    // 2. The call fails when the kernel's mask is larger than cpu_set_t; the hardware count then
    // takes over.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when it can't tell, so callers can divide by the result.
    return hw > 0 ? hw : 1;
}

bool runsAsRoot() { return ::geteuid() == 0; }

std::optional<HostIdentity> hostIdentity() {
    struct utsname names {};
    if (::uname(&names) != 0) return std::nullopt;
    return HostIdentity{names.nodename, names.release};
}

std::optional<std::string> bootSessionID() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!in || !std::getline(in, id)) return std::nullopt;
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.empty()) return std::nullopt;
    return id;
}

std::optional<double> processStartTimeSince1970() {
    // The start in clock ticks after boot plus "btime" of /proc/stat, the
    // boot in seconds since 1970 (which moves when the wall clock is set).
    auto startTicks = processStartTicks("self");
    auto ticks = clockTicksPerSecond();
    if (!startTicks || *startTicks == 0 || !ticks) return std::nullopt;
    std::ifstream procStat("/proc/stat");
    std::string line;
    long long bootTime = -1;
    while (std::getline(procStat, line)) {
        if (line.rfind("btime ", 0) == 0) {
            bootTime = std::stoll(line.substr(6));
            break;
        }
    }
    if (bootTime < 0) return std::nullopt;
    // With btime 1700000000, 250 start ticks and 100 ticks a second this gives 1700000002.5.
    return static_cast<double>(bootTime) + static_cast<double>(*startTicks) / static_cast<double>(*ticks);
}

const std::string& currentExecutablePath() {
    static const std::string path = [] {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
        // readlink neither terminates the text nor reports a cut, so a result that fills the
        // buffer counts as failure.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::string();
        target.resize(static_cast<std::size_t>(n));
        constexpr std::string_view kDeleted = " (deleted)";
        // The kernel adds this suffix to the link once the running file has been unlinked, for
        // instance when it was replaced on disk.
        if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
        return target;
    }();
    return path;
}

}  // namespace dravik
