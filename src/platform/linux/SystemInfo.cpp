#include "platform/SystemInfo.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace dravik {

std::size_t availableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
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
    // Field 22 of /proc/self/stat is the start in clock ticks after boot;
    // "btime" of /proc/stat is the boot in seconds since 1970.
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    // After the command name the fields start at number 3.
    for (int number = 3; fields >> field; ++number) {
        if (number == 22) {
            startTicks = std::stoull(field);
            break;
        }
    }
    if (startTicks == 0) return std::nullopt;
    std::ifstream procStat("/proc/stat");
    std::string line;
    long long bootTime = -1;
    while (std::getline(procStat, line)) {
        if (line.rfind("btime ", 0) == 0) {
            bootTime = std::stoll(line.substr(6));
            break;
        }
    }
    long ticks = sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || ticks <= 0) return std::nullopt;
    return static_cast<double>(bootTime) + static_cast<double>(startTicks) / static_cast<double>(ticks);
}

}  // namespace dravik
