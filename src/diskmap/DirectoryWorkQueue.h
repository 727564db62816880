#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diskmap/DiskScanCancellation.h"
#include "diskmap/ParallelBranchScanner.h"

namespace dravik {

// The folders waiting to be read in one scan call, shared by its workers.
// Taken last in, first out, so each worker mostly goes on with a folder it
// has just found and the walk stays depth first. A worker adds a folder's
// subfolders before it completes the folder, so a branch's count reaches 0
// only once its whole tree was read.
class DirectoryWorkQueue {
public:
    using WorkItem = ParallelBranchScanner::WorkItem;

    // Idle workers look at the cancellation flag at least this often.
    static constexpr std::chrono::milliseconds kWaitSlice{200};

    // The first items (one per branch); called once before the workers start.
    void start(std::vector<WorkItem> items);
    // The next folder, or nothing when the worker is to stop: every folder
    // is done, or the flag is set (which drains the queue for everyone).
    std::optional<WorkItem> pop(const DiskScanCancellation& cancellation);
    // Subfolders found by a worker, moved out of `items`, which is left
    // empty with its room kept for the worker's next folder; dropped once
    // the queue is drained.
    void add(std::vector<WorkItem>& items);
    // One popped folder is done; `cancelled` marks its branch interrupted.
    // True when that was the branch's last folder and the branch finished
    // uninterrupted: nothing more of it comes.
    bool completeDirectory(const std::string& branchPath, bool cancelled);
    // Branches whose folders are all done, none of them under cancellation.
    std::unordered_set<std::string> finishedBranchPaths() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    // Everything below is guarded by m_mutex.
    std::vector<WorkItem> m_stack;
    std::int64_t m_pendingDirectories = 0;
    std::unordered_map<std::string, std::int64_t> m_pendingByBranch;
    std::unordered_set<std::string> m_interruptedBranches;
    int m_waiting = 0;  // workers waiting in pop for a folder
    bool m_drained = false;
};

}  // namespace dravik
