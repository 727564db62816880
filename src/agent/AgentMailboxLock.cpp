/*
 * Takes an exclusive file lock and keeps its descriptor until destruction. Calling acquire while
 * the lock is held returns at once; a failed try stores nothing, so the object can simply be asked
 * again.
 */
#include "agent/AgentMailboxLock.h"

#include <system_error>
#include <utility>

#include "core/PathRules.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"

namespace dravik {

AgentMailboxLock::AgentMailboxLock(std::string url) : m_url(std::move(url)) {}

AgentMailboxLock::~AgentMailboxLock() { FileLock::close(m_descriptor); }

bool AgentMailboxLock::acquire() {
    if (m_descriptor >= 0) return true;
    try {
        createDirectories(PathRules::deletingLastComponent(m_url), 0700);
    } catch (const std::system_error&) {
        // The open below fails and says so.
    }
    const int descriptor = FileLock::openLockFile(m_url, 0644);
    if (descriptor < 0) return false;
    if (!FileLock::tryLockExclusive(descriptor)) {
        // m_descriptor never receives this descriptor, so the destructor could not close it; each
        // failed retry would leak one.
        FileLock::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    return true;
}

}  // namespace dravik
