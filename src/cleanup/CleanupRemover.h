#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "cleanup/CleanupPathChecks.h"
#include "cleanup/PermanentRemovalExecution.h"
#include "cleanup/RecoveryVolumeContext.h"
#include "core/CleanupRecord.h"
#include "platform/Date.h"

namespace dravik {

// Deletes for good the recorded copies of a cleanup that are still exactly
// what it put in the Trash: relative to the open Trash folder, never
// following a link, never entering another device.
//
// Threads: not safe on its own. FileSystemCleanupExecutor calls it under its
// mutex, whose lock it hands in; the remover releases that lock only while
// `authorize` runs and holds it again on return. It keeps no state between
// calls.
class CleanupRemover {
public:
    // Asked before every item, on the thread that called permanentlyRemove;
    // false stops the removal there. It must read a thread-safe copy of the
    // caller's state and never wait for the main thread. An empty function
    // approves every item.
    using Authorize = std::function<bool()>;

    // Non-owning: the checks outlive the remover.
    explicit CleanupRemover(const CleanupPathChecks& checks) : m_checks(checks) {}

    // FileSystemCleanupExecutor::permanentlyRemove, with the executor's
    // `lock` held.
    PermanentRemovalExecution permanentlyRemove(const CleanupRecord& record, const Authorize& authorize,
                                                const std::stop_token& stop, std::unique_lock<std::mutex>& lock);

private:
    // Checks and deletes one copy, adding what became of it to `result`;
    // throws when the copy is left alone.
    void removeItem(const RecoveryItem& item, const RecoveryVolumeContext& context, std::optional<Date> recordedAt,
                    PermanentRemovalExecution& result, const std::stop_token& stop) const;
    static bool arrivedWithThisCleanup(const RecoveryItem& item, const std::string& url,
                                       std::optional<Date> recordedAt);

    const CleanupPathChecks& m_checks;
};

}  // namespace dravik
