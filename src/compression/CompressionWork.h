#pragma once

// The parallel folder walk that measuring and the compression runs share:
// the directories of a list of folders are spread over a few worker
// threads, one tally is added up per folder, and each folder is reported
// as soon as its last directory is done.
//
// Threads: `walk` starts its own worker threads (compressionWorkerCount()
// of them unless told otherwise), lowers each to background priority and
// joins them all before it returns; the calling thread blocks meanwhile
// (callers are background tasks). Every field of a CompressionWork is
// guarded by its one mutex; the workers wait on its one condition variable,
// woken when a directory completes and every 200 ms to look at the
// cancellation flag. Each worker made by `makeWorker` belongs to one thread.
// `progress` runs on worker threads, outside the lock, possibly for several
// folders at once; it gets a copy that later additions never change. An
// exception thrown by a visit stops the walk and is rethrown by `walk`
// once every worker has ended.

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "compression/CompressionRecords.h"
#include "diskmap/DiskScanCancellation.h"
#include "platform/CompressedFileStore.h"

namespace dravik {

// A per-folder tally the walk merges without knowing what it counts.
template <class T>
concept CompressionTally = std::copyable<T> && requires(T tally, const T& other) {
    { tally.finished } -> std::convertible_to<bool>;
    tally.add(other);
};

// min(8, max(2, processors − 2)): 2 up to 4 processors, 8 from 10 up.
std::size_t compressionWorkerCount();

// The shared state of one walk: a last-in-first-out stack of directories,
// the count of directories still pending per folder, and the tallies.
template <CompressionTally Tally>
class CompressionWork {
public:
    struct Task {
        std::size_t index = 0;      // the folder's position
        std::string path;           // the directory's absolute path
        std::uint64_t device = 0;   // the device of the folder's root
    };
    using MakeTally = std::function<Tally(const CompressionFolder&)>;

    static constexpr std::chrono::milliseconds kWaitForWork{200};

    // A folder that is missing or no directory (by lstat) is finished at
    // once with its empty tally, never reported. The first folder's root is
    // the first task taken.
    CompressionWork(const std::vector<CompressionFolder>& folders, const MakeTally& tally,
                    const CompressedFileStore& store) {
        m_results.reserve(folders.size());
        for (const auto& folder : folders) m_results.push_back(tally(folder));
        m_pendingByFolder.assign(folders.size(), 0);
        for (std::size_t i = folders.size(); i-- > 0;) {
            int error = 0;
            const auto status = store.statNoFollow(folders[i].path, &error);
            if (!status || status->type != FileType::directory) {
                m_results[i].finished = true;
                continue;
            }
            m_stack.push_back({i, folders[i].path, status->device});
            m_pendingByFolder[i] = 1;
            ++m_pending;
        }
    }

    CompressionWork(const CompressionWork&) = delete;
    CompressionWork& operator=(const CompressionWork&) = delete;

    // The next directory to visit; nothing once every folder is done, the
    // walk is cancelled or a worker failed. Waits while others may still
    // push subdirectories.
    std::optional<Task> next(const DiskScanCancellation& cancellation) {
        std::unique_lock lock(m_mutex);
        while (m_stack.empty() && m_pending > 0 && !m_abandoned && !cancellation.isCancelled())
            m_condition.wait_for(lock, kWaitForWork);
        if (m_abandoned || cancellation.isCancelled() || m_stack.empty()) return std::nullopt;
        Task task = std::move(m_stack.back());
        m_stack.pop_back();
        return task;
    }

    // Adds one visited directory's tally to its folder and pushes its
    // subdirectories (none once cancelled). Answers a copy of the folder's
    // tally when this was its last pending directory: it is finished.
    std::optional<Tally> complete(const Tally& tally, const Task& task, const std::vector<std::string>& subdirectories,
                                  bool cancelled) {
        std::optional<Tally> finished;
        {
            std::lock_guard lock(m_mutex);
            Tally& result = m_results[task.index];
            result.add(tally);
            if (!cancelled) {
                for (const auto& path : subdirectories) m_stack.push_back({task.index, path, task.device});
                m_pendingByFolder[task.index] += static_cast<std::int64_t>(subdirectories.size());
                m_pending += static_cast<std::int64_t>(subdirectories.size());
            }
            --m_pendingByFolder[task.index];
            --m_pending;
            if (!cancelled && m_pendingByFolder[task.index] == 0) {
                result.finished = true;
                finished = result;
            }
        }
        m_condition.notify_all();
        return finished;
    }

    // Stops handing out work: a worker failed and the walk winds down.
    void abandon() {
        {
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
        }
        m_condition.notify_all();
    }

    std::vector<Tally> results() const {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<Tally> m_results;
    std::vector<std::int64_t> m_pendingByFolder;
    std::int64_t m_pending = 0;
    std::vector<Task> m_stack;
    bool m_abandoned = false;
};

namespace CompressionEstimator {

namespace detail {
void lowerWorkerPriority();
}

// Walks `folders` on `workers` threads and returns one tally per folder, in
// their order. `makeWorker()` makes each thread's worker; `visit(worker,
// path, folder, device, subdirectories)` processes one directory, appends
// the subdirectories to descend into and returns that directory's tally;
// `progress(tally)` receives each folder's tally once it is finished.
// After a cancellation the unfinished folders come back unfinished with
// what was added so far.
template <class MakeTally, class MakeWorker, class Visit, class Progress,
          CompressionTally Tally = std::remove_cvref_t<std::invoke_result_t<MakeTally&, const CompressionFolder&>>>
std::vector<Tally> walk(const std::vector<CompressionFolder>& folders, const DiskScanCancellation& cancellation,
                        MakeTally tally, MakeWorker makeWorker, Visit visit, Progress progress,
                        const CompressedFileStore& store, std::size_t workers) {
    CompressionWork<Tally> work(folders, tally, store);
    std::mutex failureMutex;
    std::exception_ptr failure;
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
            threads.emplace_back([&] {
                try {
                    detail::lowerWorkerPriority();
                    auto worker = makeWorker();
                    std::vector<std::string> subdirectories;
                    while (auto task = work.next(cancellation)) {
                        subdirectories.clear();
                        Tally visited = visit(worker, task->path, folders[task->index], task->device, subdirectories);
                        if (auto finished = work.complete(visited, *task, subdirectories, cancellation.isCancelled()))
                            progress(*finished);
                    }
                } catch (...) {
                    // Kept for the caller: rethrown once every worker has ended.
                    {
                        std::lock_guard lock(failureMutex);
                        if (!failure) failure = std::current_exception();
                    }
                    work.abandon();
                }
            });
        }
    }  // every worker joined here
    if (failure) std::rethrow_exception(failure);
    return work.results();
}

}  // namespace CompressionEstimator
}  // namespace dravik
