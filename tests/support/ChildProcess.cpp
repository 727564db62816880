#include "ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test {
namespace {

bool writeFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Whether every other thread of this process sleeps (or waits on I/O).
bool otherThreadsSleep() {
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return true;
    bool asleep = true;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || std::stol(entry->d_name) == self) continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // the thread has ended
        const auto close = line.rfind(')');
        const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 'S';
        if (state == 'R') {
            asleep = false;
            break;
        }
    }
    ::closedir(tasks);
    return asleep;
}

// A child forked while another thread holds an allocator lock (a worker
// freeing its finished job, say) inherits the lock held by nobody and spins
// forever under AddressSanitizer. Forking once every other thread has gone
// to sleep twice in a row leaves no such lock; a thread that never sleeps
// does not hold the fork back past a few seconds.
void waitForOtherThreadsToSleep() {
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(5);
    int quietInARow = 0;
    while (quietInARow < 2 && steady_clock::now() < giveUp) {
        quietInARow = otherThreadsSleep() ? quietInARow + 1 : 0;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

// Longer than any child body runs, shorter than the test's own limit: a
// child that hangs is named and killed instead of hanging its test.
constexpr auto kChildLimit = std::chrono::minutes(5);

int run(const std::function<int()>& prepareThenBody) {
    std::fflush(nullptr);
    const pid_t pid = forkWhenQuiet();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = 1;
        try {
            code = prepareThenBody();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "The child process %d did not end within %lld s and was killed.\n", pid,
                         static_cast<long long>(std::chrono::seconds(kChildLimit).count()));
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return kChildTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A mount point as /proc/self/mountinfo writes it, with \ooo escapes.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The copied table holds every mount of the moment, other tests' loop and
// FUSE volumes included; a copy kept here would keep their devices busy
// until this child ends. Every mount in a test folder goes, deepest first.
void detachOtherTestsMounts() {
    std::ifstream table("/proc/self/mountinfo");
    std::vector<std::string> points;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        point = unescaped(point);
        if (point.find("/dravik-test-") != std::string::npos) points.push_back(point);
    }
    for (auto point = points.rbegin(); point != points.rend(); ++point) ::umount2(point->c_str(), MNT_DETACH);
}

}  // namespace

pid_t forkWhenQuiet() {
    waitForOtherThreadsToSleep();
    return ::fork();
}

int runInChild(const std::function<int()>& body) { return run(body); }

int runAsNobody(const std::function<int()>& body) {
    return run([&] {
        if (::setgroups(0, nullptr) != 0 && ::getuid() == 0) return 3;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
        return body();
    });
}

int runInMountNamespace(const std::function<int()>& body) {
    return run([&] {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNamespaceRefused;
            writeFile("/proc/self/setgroups", "deny");
            if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                return kNamespaceRefused;
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNamespaceRefused;
        detachOtherTestsMounts();
        return body();
    });
}

}  // namespace dravik::test
