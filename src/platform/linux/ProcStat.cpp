/*
 * Reads one process's start time from its stat file under /proc, and the tick rate that turns it
 * into seconds. The parser walks the space-separated fields up to number 22, and a failure on the
 * way gives nothing instead of a guess.
 */
#include "platform/linux/ProcStat.h"

#include <unistd.h>

#include <charconv>
#include <string_view>

#include "platform/FileSystem.h"

namespace dravik {

std::optional<std::uint64_t> processStartTicks(const std::string& pid) {
    auto text = readRegularFile("/proc/" + pid + "/stat", 4096);
    if (!text) return std::nullopt;
    const auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(*text).substr(close + 1);
    // The field after ")" is number 3 (the state).
    for (int number = 3;; ++number) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty()) return std::nullopt;
        const auto end = rest.find(' ');
        const std::string_view field = rest.substr(0, end);
        if (number == 22) {
            std::uint64_t ticks = 0;
            auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
            // The field must be a number to its last character: "12x" stops at the x, and a value
            // too large for 64 bits sets ec.
            if (ec != std::errc() || ptr != field.data() + field.size()) return std::nullopt;
            return ticks;
        }
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end);
    }
}

std::optional<std::uint64_t> clockTicksPerSecond() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // sysconf() reports failure as -1. Zero is refused too, as LinuxProcessTable::startTime()
    // divides by the result.
    if (ticks <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(ticks);
}

}  // namespace dravik
