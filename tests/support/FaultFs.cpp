/*
 * Decides, by operation and path, whether a file-system call gets an error, a changed status or a
 * hook run first. Tests fill the rule lists; the two-argument before() logs the call, runs at most
 * one matching hook and then looks for an error, while adjust() rewrites a status. One mutex
 * guards the lists and the log.
 */
#include "FaultFs.h"

#include <cassert>

namespace dravik::test {
namespace {

bool within(const std::string& path, const std::string& root) {
    // The slash check keeps siblings out: "/a/b" covers "/a/b/c" but not "/a/bc".
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

const char* name(fault::Operation op) {
    switch (op) {
        case fault::Operation::stat: return "stat";
        case fault::Operation::open: return "open";
        case fault::Operation::list: return "list";
        case fault::Operation::read: return "read";
        case fault::Operation::write: return "write";
        case fault::Operation::rename: return "rename";
        case fault::Operation::remove: return "remove";
        case fault::Operation::create: return "create";
        case fault::Operation::link: return "link";
        case fault::Operation::other: return "other";
        case fault::Operation::sync: return "sync";
    }
    return "?";
}

}  // namespace

FaultFs::FaultFs() {
    assert(fault::current() == nullptr && "one FaultFs at a time");
    fault::install(this);
}

FaultFs::~FaultFs() { fault::install(nullptr); }

void FaultFs::fail(Operation operation, const std::string& path, int error, int times) {
    std::lock_guard lock(m_mutex);
    m_failures.push_back({operation, path, error, times});
}

void FaultFs::failSubtree(const std::string& path, int error) {
    std::lock_guard lock(m_mutex);
    m_failedSubtrees.emplace_back(path, error);
}

void FaultFs::overrideDevice(const std::string& path, std::uint64_t device) {
    std::lock_guard lock(m_mutex);
    m_devices.emplace_back(path, device);
}

void FaultFs::changeStatus(const std::string& path, std::function<void(FileStatus&)> change) {
    std::lock_guard lock(m_mutex);
    m_statusChanges.emplace_back(path, std::move(change));
}

void FaultFs::before(Operation operation, const std::string& path, std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    m_hooks.emplace_back(operation, path, std::move(hook));
}

void FaultFs::beforeNth(Operation operation, const std::string& path, int nth, std::function<void()> hook) {
    if (nth <= 1) {
        before(operation, path, std::move(hook));
        return;
    }
    // Each hook is used up by one call, so this one re-arms itself with a lower number. For nth 3,
    // the first call registers nth 2, the second registers the plain hook, and the third runs it.
    before(operation, path, [this, operation, path, nth, hook = std::move(hook)]() mutable {
        beforeNth(operation, path, nth - 1, std::move(hook));
    });
}

std::vector<std::string> FaultFs::log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

int FaultFs::before(Operation operation, const std::string& path) {
    // Moved out under the lock but run after its release, because a hook may add rules, as
    // beforeNth() does, and that takes the same non-recursive mutex.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(std::string(name(operation)) + " " + path);
        for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it) {
            if (std::get<0>(*it) == operation && std::get<1>(*it) == path) {
                hook = std::move(std::get<2>(*it));
                m_hooks.erase(it);
                break;
            }
        }
    }
    if (hook) {
        // The hook runs with the injector removed, so its own file work is real.
        fault::install(nullptr);
        hook();
        fault::install(this);
    }
    // Failures are looked up after the hook, so a rule the hook adds already applies to this call.
    std::lock_guard lock(m_mutex);
    for (auto& f : m_failures) {
        // A spent rule is passed over, letting a later one for the same path take its turn. A
        // negative count is never lowered and so fails every time.
        if (f.operation == operation && f.path == path && f.remaining != 0) {
            if (f.remaining > 0) --f.remaining;
            return f.error;
        }
    }
    for (const auto& [root, error] : m_failedSubtrees)
        if (within(path, root)) return error;
    return 0;
}

void FaultFs::adjust(const std::string& path, FileStatus& status) {
    std::lock_guard lock(m_mutex);
    // There is no early exit, so of several matching roots the one added last wins.
    for (const auto& [root, device] : m_devices)
        if (within(path, root)) status.device = device;
    // Runs after the device override and sees its result. The lock is held here, so a change must
    // not call back into this object.
    for (const auto& [exact, change] : m_statusChanges)
        if (path == exact) change(status);
}

}  // namespace dravik::test
