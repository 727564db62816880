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
// has just found and the walk stays depth first. A worker's subfolders
// are added as it completes their folder, under one lock, so a branch's
// count reaches 0 only once its whole tree was read.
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
    // One popped folder is done, and `subfolders` (found in it) wait: they
    // are moved out, leaving the vector empty with its room kept for the
    // worker's next folder, and dropped once the queue is drained.
    // `cancelled` marks the branch interrupted. True when that was the
    // branch's last folder and the branch finished uninterrupted: nothing
    // more of it comes.
    bool completeDirectory(const std::string& branchPath, bool cancelled, std::vector<WorkItem>& subfolders);
    // Branches whose folders are all done, none of them under cancellation.
    std::unordered_set<std::string> finishedBranchPaths() const;

private:
    // Pushes `items` (see completeDirectory); the idle workers to wake.
    std::size_t pushLocked(std::vector<WorkItem>& items);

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
