/*
 * Puts the three disk operations behind one mutex and forwards each to the part that does it. Each
 * entry point locks first and passes the guard itself down, so the part can let go of the mutex
 * around a callback and take it back before touching the disk again. All three parts work over the
 * same checks object.
 */
#include "cleanup/FileSystemCleanupExecutor.h"

#include <utility>

namespace dravik {

// The parts receive a reference to m_checks, and members are built in declaration order, so
// m_checks has to stay declared before them.
FileSystemCleanupExecutor::FileSystemCleanupExecutor(std::string_view homeURL, FileSystemScanScope scope,
                                                     TrashService& trash, const VolumeInfoProvider& volumes,
                                                     const Clock& clock)
    : m_checks(homeURL, std::move(scope), volumes),
      m_mover(m_checks, trash, clock),
      m_restorer(m_checks),
      m_remover(m_checks) {}

CleanupExecution FileSystemCleanupExecutor::execute(const CleanupPlan& plan, const Uuid& recordID,
                                                    const Progress& progress, const Authorize& authorize,
                                                    const Checkpoint& checkpoint, std::stop_token stop,
                                                    const WriteAhead& writeAhead) {
    // A unique_lock because the mover must be able to unlock it.
    std::unique_lock lock(m_mutex);
    return m_mover.execute(plan, recordID, progress, authorize, checkpoint, stop, lock, writeAhead);
}

RestoreExecution FileSystemCleanupExecutor::restore(const CleanupRecord& record, const RestoreCheckpoint& checkpoint,
                                                    std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    return m_restorer.restore(record, checkpoint, stop, lock);
}

PermanentRemovalExecution FileSystemCleanupExecutor::permanentlyRemove(const CleanupRecord& record,
                                                                       const RemovalAuthorize& authorize,
                                                                       std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    return m_remover.permanentlyRemove(record, authorize, stop, lock);
}

}  // namespace dravik
