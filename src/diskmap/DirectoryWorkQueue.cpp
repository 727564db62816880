/*
 * Hands out the folders of one scan to its workers and tells when each branch, and the whole walk,
 * is done. A worker loops over pop and completeDirectory. A folder stays in both the total and its
 * branch's count from the push until its completion, not just until it is popped, so an empty
 * stack does not mean the walk is over. Once m_drained is set it stays set, and pop returns
 * nothing from then on.
 */
#include "diskmap/DirectoryWorkQueue.h"

#include <algorithm>

namespace dravik {

void DirectoryWorkQueue::start(std::vector<WorkItem> items) {
    {
        std::lock_guard guard(m_mutex);
        m_pendingDirectories = static_cast<std::int64_t>(items.size());
        for (auto& item : items) {
            ++m_pendingByBranch[item.branchPath];
            m_stack.push_back(std::move(item));
        }
        // Moving the elements out leaves the vector's length as it was, so this holds only for a
        // start without items, where no completion would ever come to set the flag.
        if (items.empty()) m_drained = true;
    }
    m_condition.notify_all();
}

std::optional<DirectoryWorkQueue::WorkItem> DirectoryWorkQueue::pop(const DiskScanCancellation& cancellation) {
    std::unique_lock lock(m_mutex);
    // The wait is cut into slices because setting the cancellation flag need not signal this
    // condition.
    while (m_stack.empty() && !m_drained) {
        if (cancellation.isCancelled()) break;
        ++m_waiting;
        m_condition.wait_for(lock, kWaitSlice);
        --m_waiting;
    }
    // Looked at even when a folder is waiting, so cancellation wins over remaining work.
    if (cancellation.isCancelled()) {
        m_drained = true;
        lock.unlock();
        m_condition.notify_all();
        return std::nullopt;
    }
    if (m_drained || m_stack.empty()) return std::nullopt;
    WorkItem item = std::move(m_stack.back());
    m_stack.pop_back();
    return item;
}

// Under m_mutex.
std::size_t DirectoryWorkQueue::pushLocked(std::vector<WorkItem>& items) {
    if (items.empty()) return 0;
    if (m_drained) {
        items.clear();
        return 0;
    }
    m_pendingDirectories += static_cast<std::int64_t>(items.size());
    // A folder's subfolders share its branch: one look-up for them all.
    auto& pending = m_pendingByBranch[items.front().branchPath];
    // `pending` stays valid although the other branch of this loop may insert into the map: a
    // rehash of an unordered_map does not move its elements.
    for (const auto& item : items) {
        if (item.branchPath == items.front().branchPath)
            ++pending;
        else
            ++m_pendingByBranch[item.branchPath];
    }
    // Only idle workers need waking, one per new folder: waking more
    // would only have them find the stack empty again, and the adding
    // worker goes on with one of them itself.
    const std::size_t wake = std::min(static_cast<std::size_t>(m_waiting), items.size());
    for (auto& item : items) m_stack.push_back(std::move(item));
    items.clear();
    return wake;
}

bool DirectoryWorkQueue::completeDirectory(const std::string& branchPath, bool cancelled,
                                           std::vector<WorkItem>& subfolders) {
    bool allDone = false;
    bool branchFinished = false;
    std::size_t wake = 0;
    {
        std::lock_guard guard(m_mutex);
        // Subfolders are counted before their parent is taken off: a last folder with three
        // subfolders goes 1, 4, 3. The other order would touch 0 and drain the queue with three
        // folders still to read.
        wake = pushLocked(subfolders);
        if (cancelled) m_interruptedBranches.insert(branchPath);
        --m_pendingDirectories;
        // The decrement stands first so that it also runs for an interrupted branch.
        branchFinished = --m_pendingByBranch[branchPath] == 0 && !m_interruptedBranches.count(branchPath);
        if (m_pendingDirectories == 0) {
            m_drained = true;
            allDone = true;
        }
    }
    if (allDone)
        m_condition.notify_all();
    else
        for (std::size_t i = 0; i < wake; ++i) m_condition.notify_one();
    return branchFinished;
}

std::unordered_set<std::string> DirectoryWorkQueue::finishedBranchPaths() const {
    std::lock_guard guard(m_mutex);
    std::unordered_set<std::string> finished;
    // Branches stay in the map at 0, which is how finished ones are found here.
    for (const auto& [branch, pending] : m_pendingByBranch)
        if (pending == 0 && !m_interruptedBranches.count(branch)) finished.insert(branch);
    return finished;
}

}  // namespace dravik
