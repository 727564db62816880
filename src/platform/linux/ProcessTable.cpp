#include "platform/ProcessTable.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/linux/ProcStat.h"

namespace dravik {
namespace {

class LinuxProcessTable final : public ProcessTable {
public:
    int currentProcessID() const override { return static_cast<int>(::getpid()); }

    bool isAlive(int pid) const override {
        if (pid < 1) return false;
        return ::kill(pid, 0) == 0 || errno == EPERM;
    }

    std::optional<std::int64_t> startTime(int pid) const override {
        if (pid < 1) return std::nullopt;
        auto ticks = processStartTicks(std::to_string(pid));
        auto perSecond = clockTicksPerSecond();
        if (!ticks || !perSecond) return std::nullopt;
        const std::uint64_t seconds = *ticks / *perSecond;
        const std::uint64_t fraction = (*ticks % *perSecond) * 1'000'000 / *perSecond;
        if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000 - 1))
            return std::nullopt;
        return static_cast<std::int64_t>(seconds * 1'000'000 + fraction);
    }

    std::optional<bool> runsExecutable(int pid, const std::string& path) const override {
        if (pid < 1) return std::nullopt;
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        auto running = statFollow(exe);
        if (!running) return std::nullopt;
        auto named = statFollow(path);
        if (named && running->device == named->device && running->inode == named->inode) return true;
        // The file was replaced (an update) while the process runs: the
        // kernel then names the old one "<path> (deleted)".
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(exe.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
        target.resize(static_cast<std::size_t>(n));
        return !path.empty() && target == path + " (deleted)";
    }
};

}  // namespace

const ProcessTable& ProcessTable::system() {
    static const LinuxProcessTable table;
    return table;
}

}  // namespace dravik
