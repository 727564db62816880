/*
 * Takes an exclusive flock on a whole disk's device node and keeps it for as long as the returned
 * object lives or until it is stopped. A process-wide list of held disks, guarded by a mutex, runs
 * alongside the locks, so a lookup by disk or partition name needs no system call. A descriptor of
 * -1 marks an object that holds nothing, either because start failed or because it has been
 * stopped.
 */
#include "platform/MountBlocking.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace dravik {
namespace {

constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockPoll = std::chrono::milliseconds(50);

std::mutex g_blockedMutex;
std::multiset<std::string> g_blocked;  // whole disks, once per holder

class FlockMountBlocking final : public MountBlocking {
public:
    FlockMountBlocking(std::string wholeDisk, int descriptor)
        : m_wholeDisk(std::move(wholeDisk)), m_descriptor(descriptor) {
        if (m_descriptor < 0) return;
        std::lock_guard lock(g_blockedMutex);
        g_blocked.insert(m_wholeDisk);
    }
    ~FlockMountBlocking() override { stop(); }

    void stop() override {
        // The destructor calls this again after an explicit stop, so a second call must neither
        // unlist another holder's entry nor close a descriptor number that has since been reused.
        if (m_descriptor < 0) return;
        {
            std::lock_guard lock(g_blockedMutex);
            // Erasing through the iterator removes one entry; erasing by value would drop the
            // entries of all holders of this disk.
            if (auto found = g_blocked.find(m_wholeDisk); found != g_blocked.end()) g_blocked.erase(found);
        }
        ::flock(m_descriptor, LOCK_UN);
        ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    std::string m_wholeDisk;
    int m_descriptor;
};

}  // namespace

std::unique_ptr<MountBlocking> MountBlocking::start(const std::string& wholeDisk, const std::string& dev) {
    // A name that could leave the folder names no disk.
    if (wholeDisk.empty() || wholeDisk.find('/') != std::string::npos || wholeDisk == "." || wholeDisk == "..")
        return std::make_unique<FlockMountBlocking>(wholeDisk, -1);
    const int descriptor = ::open((dev + "/" + wholeDisk).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::make_unique<FlockMountBlocking>(wholeDisk, -1);
    // udev holds a shared lock for a moment while it probes; wait it out.
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    // LOCK_NB makes each attempt return at once, which is what lets the deadline end the wait.
    // With a 50 ms pause and a 5 s limit that is roughly 100 attempts.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(descriptor);
            return std::make_unique<FlockMountBlocking>(wholeDisk, -1);
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    return std::make_unique<FlockMountBlocking>(wholeDisk, descriptor);
}

bool MountBlocking::isBlocked(const std::string& name) {
    std::lock_guard lock(g_blockedMutex);
    return std::any_of(g_blocked.begin(), g_blocked.end(),
                       [&](const std::string& whole) { return name == whole || isPartition(name, whole); });
}

// The rest of the name after the disk must be digits, so "sda1" belongs to "sda" but "sda" does
// not. A disk name ending in a digit needs a "p" in between: "nvme0n1p2" belongs to "nvme0n1",
// while "nvme0n12" does not.
bool isPartition(const std::string& name, const std::string& whole) {
    if (whole.empty() || name.size() <= whole.size() || name.compare(0, whole.size(), whole) != 0) return false;
    std::string_view rest(name);
    rest.remove_prefix(whole.size());
    if (std::isdigit(static_cast<unsigned char>(whole.back()))) {
        if (rest.front() != 'p') return false;
        rest.remove_prefix(1);
    }
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace dravik
