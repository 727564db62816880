/*
 * Keeps the flags and the checkpoint of a cleanup run behind one mutex, and adds small path and
 * text helpers. A run begins with beginCleanup, reports through reportCheckpoint and ends with
 * endCleanup, without which every later start is refused.
 */
#include "containers/ContainerServiceSetup.h"

#include "containers/ContainerCleanupReceipt.h"
#include "platform/FileSystem.h"

namespace dravik {

bool ContainerServiceState::cleaning() const {
    std::lock_guard lock(m_mutex);
    return m_cleaning;
}

bool ContainerServiceState::ownsOrbStackStart() const {
    std::lock_guard lock(m_mutex);
    return m_ownsOrbStackStart;
}

void ContainerServiceState::setOwnsOrbStackStart(bool owns) {
    std::lock_guard lock(m_mutex);
    m_ownsOrbStackStart = owns;
}

// The caller already holds the mutex; locking it again here would deadlock. A refused start leaves
// the running cleanup's checkpoint in place.
bool ContainerServiceState::beginCleanup(const Held&, CheckpointCallback checkpoint) {
    if (m_cleaning) return false;
    m_cleaning = true;
    m_onCheckpoint = std::move(checkpoint);
    return true;
}

void ContainerServiceState::endCleanup() {
    std::lock_guard lock(m_mutex);
    m_cleaning = false;
    m_onCheckpoint = nullptr;
}

void ContainerServiceState::reportCheckpoint(const ContainerCleanupReceipt& receipt) const {
    // Copied under the mutex and called after its release, so a callback that asks cleaning()
    // doesn't block on a lock its own thread holds.
    CheckpointCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onCheckpoint;
    }
    if (callback) callback(ContainerCleanupReceipt(receipt));
}

namespace containerservice {

std::string inside(const std::string& folder, const std::string& component) {
    if (!folder.empty() && folder.back() == '/') return folder + component;
    return folder + "/" + component;
}

bool isExecutableFile(const std::string& path) {
    const auto status = statFollow(path);
    return status && status->type == FileType::regular && isAccessible(path, {.execute = true});
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a" and "b": start goes 0, 2, 3 and ends at 5, past the size of 4.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace containerservice

}  // namespace dravik
