#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "model/TessikModel.h"

namespace dravik {

// What Maintain Mode's automatic cleanup needs of the model's cleanup run:
// the journal writer, finishing without showing the completion, the end of
// its task, the cleanup slot and an executor for a receipt's volume. Screens never use it. Main thread only,
// except the checkpoint it hands out, which runs on the caller's thread.
class MaintainCleanupAccess {
public:
    using Checkpoint = std::function<void(const CleanupRecord&)>;

    static Checkpoint cleanupJournal(TessikModel& model) { return model.cleanupJournal(); }
    static FileSystemCleanupExecutor::WriteAhead cleanupWriteAhead(TessikModel& model) {
        return model.cleanupWriteAhead();
    }
    // Finishes a Maintain run's receipt; `then` runs on the main thread when done.
    static void finishCleanup(TessikModel& model, CleanupRecord record, std::uint64_t serviceGeneration,
                              std::function<void()> then) {
        model.finishCleanup(std::move(record), false, serviceGeneration, std::move(then));
    }
    static void cleanupTaskEnded(TessikModel& model, std::uint64_t generation) { model.cleanupTaskEnded(generation); }
    // A new executor on the receipt's volume as mounted now, for removing
    // what Maintain put in the Trash; none, after a message, when it is not.
    static std::shared_ptr<FileSystemCleanupExecutor> executor(TessikModel& model, const CleanupRecord& record) {
        return model.executorFor(record);
    }
    // The generation of Maintain's next execution, taken before its task starts.
    static std::uint64_t beginCleanupTask(TessikModel& model) {
        model.m_cleanupTaskIsMaintain = true;
        return ++model.m_cleanupTaskGeneration;
    }
    // Stores that execution as the cleanup task; it ends in cleanupTaskEnded.
    static void storeCleanupTask(TessikModel& model, BackgroundTask task) { model.storeCleanupTask(std::move(task)); }
};

}  // namespace dravik
