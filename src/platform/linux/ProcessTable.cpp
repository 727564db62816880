/*
 * Answers questions about processes from /proc and sends signals without hitting a reused process
 * id. The methods that read a process's files or name open its folder once and work relative to
 * that descriptor, so a process that takes over the id midway is not mixed in. A process that is
 * gone or out of reach gives an empty result, not an exception. Nothing is cached between calls,
 * so each answer is a snapshot that may be outdated at once.
 */
#include "platform/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/linux/Fd.h"
#include "platform/linux/ProcStat.h"

namespace dravik {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string withoutDeletedMark(std::string path) {
    if (path.size() >= kDeletedMark.size() && path.ends_with(kDeletedMark)) path.resize(path.size() - kDeletedMark.size());
    return path;
}

// st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are 4096
// bytes. A count too large to multiply is capped at the maximum; a negative one becomes huge as
// unsigned and is capped too.
std::int64_t allocatedBytes(const struct stat& st) {
    const auto blocks = static_cast<std::uint64_t>(st.st_blocks);
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return blocks > most / 512 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(blocks * 512);
}

ProcessFile::Status statusOf(const struct stat& st) {
    return ProcessFile::Status{static_cast<std::uint64_t>(st.st_nlink), S_ISREG(st.st_mode), allocatedBytes(st)};
}

// The whole of a small /proc file read relative to `dir`; nothing when it
// cannot be opened (the process is gone or not ours).
std::optional<std::string> readAt(int dir, const char* name, std::size_t limit) {
    Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[16384];
    // Files in /proc report no useful size, so read until read() returns 0.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Tested after each chunk, so the text may pass the limit by up to one buffer before it is
        // dropped. Too long a file gives nothing, never a cut text.
        if (text.size() > limit) return std::nullopt;
    }
    return text;
}

std::optional<std::string> readLinkAt(int dir, const char* name) {
    std::string target(512, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name, target.data(), target.size());
        if (n < 0) return std::nullopt;
        // readlinkat() cuts a long target without an error and adds no terminator, so only a
        // result shorter than the buffer is known to be whole. Exactly 512 bytes in the first
        // buffer leads to another try with 1024, and so on up to 1 MiB.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        if (target.size() >= (1u << 20)) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

// The state letter of /proc/<pid>/stat: the field after the last ")", as
// the command name before it may hold anything.
std::optional<char> processState(int dir) {
    auto text = readAt(dir, "stat", 4096);
    if (!text) return std::nullopt;
    const auto close = text->rfind(')');
    // Skips the parenthesis and one space: in "7 (a) b) S 1" the last ")" is at index 7 and the
    // state at 9.
    if (close == std::string::npos || close + 2 >= text->size()) return std::nullopt;
    return (*text)[close + 2];
}

// Succeeds only when the whole text is a number that fits. "12a" returns false although value has
// become 12 by then, so callers must go by the result. A minus sign is accepted for signed types.
template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Cuts the next field off the front of `line`, which is changed in place; the result points into
// the same text. A line that has run out gives empty fields, which parseNumber() refuses later.
std::string_view nextField(std::string_view& line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const auto end = std::min(line.find(' '), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

// maps writes a new line in a name as "\012"; nothing else is escaped.
std::string decodeMapsPath(std::string_view text) {
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "\\012") == 0) {
            path += '\n';
            // The escape has four characters: skip three here and let the loop step over the last.
            i += 3;
        } else {
            path += text[i];
        }
    }
    return path;
}

int pidfdOpen(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

class LinuxProcessTable final : public ProcessTable {
public:
    explicit LinuxProcessTable(std::string procRoot = "/proc") : m_root(std::move(procRoot)) {}

    int currentProcessID() const override { return static_cast<int>(::getpid()); }

    // Signal 0 checks without sending, and EPERM proves that the process exists under another
    // user. Ids below 1 are refused because kill() takes them as process groups or as everyone. A
    // zombie still counts as alive.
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
        // Microseconds after boot. Seconds and remainder are scaled apart so that a large tick
        // count is not multiplied by a million: 12345 ticks at 100 per second are 123 s and 45 *
        // 1000000 / 100 = 450000, together 123450000.
        const std::uint64_t fraction = (*ticks % *perSecond) * 1'000'000 / *perSecond;
        // The "- 1" leaves room for the fraction, which is always below one second, so the sum
        // still fits.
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
        // Compares the file itself, not its name, so another hard link to the running executable
        // matches as well.
        if (named && running->device == named->device && running->inode == named->inode) return true;
        // The file was replaced (an update) while the process runs: the
        // kernel then names the old one "<path> (deleted)".
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(exe.c_str(), target.data(), target.size());
        // A target that fills the buffer may have been cut, so it counts as no match.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
        target.resize(static_cast<std::size_t>(n));
        return !path.empty() && target == path + " (deleted)";
    }

    std::vector<int> allProcesses() const override {
        std::vector<int> pids;
        DIR* dir = ::opendir(m_root.c_str());
        if (!dir) return pids;
        while (const dirent* entry = ::readdir(dir)) {
            int pid = 0;
            // Entries such as "self" or "meminfo" fail to parse and drop out here.
            if (parseNumber(std::string_view(entry->d_name), pid, 10) && pid > 0) pids.push_back(pid);
        }
        ::closedir(dir);
        // readdir() promises no order; callers get ascending ids.
        std::sort(pids.begin(), pids.end());
        return pids;
    }

    std::vector<ProcessFile> openFiles(int pid) const override {
        std::vector<ProcessFile> files;
        Fd process = processFolder(pid);
        if (!process) return files;
        const int fdFolder = ::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdFolder < 0) return files;  // gone (ENOENT) or another user's (EACCES)
        // On success the stream owns fdFolder and closedir() closes it; on failure it is still
        // ours to close. The calls in the loop may use fdFolder because the stream stays open
        // until after it.
        DIR* dir = ::fdopendir(fdFolder);
        if (!dir) {
            ::close(fdFolder);
            return files;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            struct stat st {};
            // Without AT_SYMLINK_NOFOLLOW this reaches the open file itself, even when its name is
            // gone. Sockets, pipes and devices are passed over.
            if (::fstatat(fdFolder, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            auto path = readLinkAt(fdFolder, entry->d_name);
            if (!path) continue;  // closed meanwhile
            ProcessFile file;
            file.device = static_cast<std::uint64_t>(st.st_dev);
            file.inode = static_cast<std::uint64_t>(st.st_ino);
            // The mark is cut only when no link is left, since an existing file may really be
            // called "notes (deleted)".
            file.path = st.st_nlink == 0 ? withoutDeletedMark(std::move(*path)) : std::move(*path);
            file.status = statusOf(st);
            files.push_back(std::move(file));
        }
        ::closedir(dir);
        return files;
    }

    // Lists each mapped file once, though a library usually fills several lines of maps, one for
    // each segment. The first line that parses stands for the file; lines that do not parse are
    // skipped.
    std::vector<ProcessFile> mappedFiles(int pid) const override {
        std::vector<ProcessFile> files;
        Fd process = processFolder(pid);
        if (!process) return files;
        auto maps = readAt(process.get(), "maps", std::size_t{256} << 20);
        if (!maps) return files;
        std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
        std::string_view rest(*maps);
        while (!rest.empty()) {
            const auto end = std::min(rest.find('\n'), rest.size());
            std::string_view line = rest.substr(0, end);
            // The min() covers a last line without a line end, where end + 1 would lie past the
            // text.
            rest.remove_prefix(std::min(end + 1, rest.size()));
            // start-end perms offset major:minor inode [path]
            const std::string_view range = nextField(line);
            nextField(line);
            nextField(line);
            const std::string_view device = nextField(line);
            const std::string_view inodeText = nextField(line);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            std::uint64_t inode = 0;
            if (!parseNumber(inodeText, inode, 10) || inode == 0) continue;  // anonymous memory
            const auto colon = device.find(':');
            const auto dash = range.find('-');
            unsigned major = 0;
            unsigned minor = 0;
            std::uint64_t start = 0;
            std::uint64_t stop = 0;
            if (colon == std::string_view::npos || dash == std::string_view::npos ||
                !parseNumber(device.substr(0, colon), major, 16) || !parseNumber(device.substr(colon + 1), minor, 16) ||
                !parseNumber(range.substr(0, dash), start, 16) || !parseNumber(range.substr(dash + 1), stop, 16))
                continue;
            ProcessFile file;
            // maps shows the device as two hexadecimal numbers; joined again they can be compared
            // with a st_dev. "08:01" is major 8, minor 1.
            file.device = static_cast<std::uint64_t>(::makedev(major, minor));
            file.inode = inode;
            // The key holds the numbers from maps, taken before fstatat() below may replace them.
            if (!seen.insert({file.device, file.inode}).second) continue;
            file.path = decodeMapsPath(line);
            // Without the mark the file is listed as it stands and not examined, so its status is
            // left unset. With it, the text alone cannot tell a deleted file from one named that
            // way.
            if (!file.path.ends_with(kDeletedMark)) {
                files.push_back(std::move(file));
                continue;
            }
            // Only root (or CAP_CHECKPOINT_RESTORE) may follow map_files: EPERM otherwise.
            char name[64];
            // The links are named by address range without leading zeros, while maps pads short
            // addresses. Hence the range is parsed and printed again: "00400000-0040b000" becomes
            // "400000-40b000".
            std::snprintf(name, sizeof name, "map_files/%llx-%llx", static_cast<unsigned long long>(start),
                          static_cast<unsigned long long>(stop));
            struct stat st {};
            if (::fstatat(process.get(), name, &st, 0) == 0) {
                file.device = static_cast<std::uint64_t>(st.st_dev);
                file.inode = static_cast<std::uint64_t>(st.st_ino);
                file.status = statusOf(st);
                if (st.st_nlink == 0) file.path = withoutDeletedMark(std::move(file.path));
            } else {
                // Unexamined: named as a deleted file would be, for a match by device and inode.
                file.path = withoutDeletedMark(std::move(file.path));
            }
            files.push_back(std::move(file));
        }
        return files;
    }

    std::optional<std::string> name(int pid) const override {
        Fd process = processFolder(pid);
        if (!process) return std::nullopt;
        const auto state = processState(process.get());
        // A zombie (Z) or dead (X) process still has a folder but runs nothing, so it counts as
        // gone. signal() skips it for the same reason, as no name can match.
        if (!state || *state == 'Z' || *state == 'X') return std::nullopt;
        auto comm = readAt(process.get(), "comm", 4096);
        if (!comm) return std::nullopt;
        if (comm->ends_with('\n')) comm->pop_back();
        // The kernel keeps 15 bytes of the command name.
        if (comm->size() == 15) {
            if (auto exe = readLinkAt(process.get(), "exe")) {
                std::string base = withoutDeletedMark(*exe);
                // Without a slash rfind() gives npos, and npos + 1 is 0, which keeps the whole
                // string.
                base = base.substr(base.rfind('/') + 1);
                if (base.starts_with(*comm)) return base;
            }
        }
        return comm;
    }

    // Signals the process only if it still bears the expected name. The order matters: with the
    // name checked before the pidfd is opened, the id could pass to another process in between. If
    // it changes hands later, the last send still aims at the old process and gives ESRCH.
    SignalOutcome signal(int pid, const std::string& name, int signal) const override {
        if (pid < 1) return {SignalOutcome::Kind::skipped, ESRCH};
        Fd pidfd(pidfdOpen(pid));
        // ENOSYS means that the kernel lacks the call, so no process could be signalled this way:
        // a failure. Other errors count as this one process being out of reach.
        if (!pidfd) return {errno == ENOSYS ? SignalOutcome::Kind::failed : SignalOutcome::Kind::skipped, errno};
        // Held by the pidfd from here: a reused id cannot be signalled below.
        if (pidfdSendSignal(pidfd.get(), 0) != 0) return {SignalOutcome::Kind::skipped, errno};
        // Error 0 tells a name mismatch from a refusal by the system.
        if (this->name(pid) != name) return {SignalOutcome::Kind::skipped, 0};
        // Signal 0 asks for a trial run: the checks have passed and nothing is sent.
        if (signal == 0) return {SignalOutcome::Kind::sent, 0};
        if (pidfdSendSignal(pidfd.get(), signal) == 0) return {SignalOutcome::Kind::sent, 0};
        const int error = errno;
        if (error == ESRCH) return {SignalOutcome::Kind::skipped, error};
        return {SignalOutcome::Kind::failed, error};
    }

private:
    Fd processFolder(int pid) const {
        if (pid < 1) return Fd();
        const std::string path = m_root + "/" + std::to_string(pid);
        return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    std::string m_root;
};

}  // namespace

const ProcessTable& ProcessTable::system() {
    // Built on first use, which C++ makes thread-safe, and shared by all callers.
    static const LinuxProcessTable table;
    return table;
}

std::unique_ptr<ProcessTable> ProcessTable::readingProc(std::string procRoot) {
    return std::make_unique<LinuxProcessTable>(std::move(procRoot));
}

}  // namespace dravik
