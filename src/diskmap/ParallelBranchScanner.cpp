#include "diskmap/ParallelBranchScanner.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/Saturating.h"
#include "diskmap/DirectoryWorkQueue.h"
#include "diskmap/DiskScanCoverage.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "diskmap/NativeUsageAccumulator.h"
#include "diskmap/SharedFileLedger.h"
#include "platform/ThreadPriority.h"

namespace dravik {
namespace {

// A folder carrying this flag is followed even when it reports no entries.
constexpr std::uint32_t kFirmlinkFlag = 0x800000;

std::uint64_t nanoseconds(std::chrono::milliseconds ms) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(ms).count());
}

// `path` as written below `root` ("" for the root itself). Every folder of
// a branch is named by a path built on the path its root was opened by.
std::string_view relativeTo(const std::string& root, const std::string& path) {
    if (path.size() <= root.size()) return {};
    const std::size_t skip = root.back() == '/' ? root.size() : root.size() + 1;
    return std::string_view(path).substr(skip);
}

}  // namespace

// The shared state of one scan call. Workers, the progress thread and the
// calling thread use it at once; each member guards itself.
class ParallelBranchScanner::Call {
public:
    Call(const NativeDiskUsageScanner& planner, const std::string& rootPath,
         std::optional<std::uint64_t> rootDeviceID, const DiskScanCancellation& cancellation, int workers)
        : m_planner(planner),
          m_source(*planner.system().directories),
          m_rootPath(rootPath),
          m_rootDeviceID(rootDeviceID),
          m_cancellation(cancellation),
          m_ledger(static_cast<std::size_t>(std::max(workers, 1))) {}

    void addBranch(const NativeDiskUsageScanner::Branch& branch) {
        [[maybe_unused]] const bool added =
            m_branches.try_emplace(branch.path, std::make_unique<Branch>(branch.name, branch.path)).second;
        assert(added && "branch paths within one scan are unique");
    }

    DirectoryWorkQueue& queue() { return m_queue; }

    // One worker's loop; `reader` is the worker's own, `worker` its number.
    void work(NativeBulkDirectoryReader& reader, std::size_t worker) {
        // Reused for every folder, so that their room is allocated once.
        std::vector<SharedFileLedger::Note> notes;
        std::vector<WorkItem> subfolders;
        while (auto item = m_queue.pop(m_cancellation)) {
            if (!m_cancellation.isCancelled()) visit(*item, reader, worker, notes, subfolders);
            if (m_queue.completeDirectory(item->branchPath, m_cancellation.isCancelled(), subfolders))
                settle(item->branchPath);
        }
    }

    // Every branch's state as it stands; settled branches as they were settled.
    std::map<std::string, DiskMapBranchProgress> states() {
        const auto finished = m_queue.finishedBranchPaths();
        std::map<std::string, DiskMapBranchProgress> out;
        for (const auto& [path, branch] : m_branches) {
            std::unique_lock guard(branch->accumulator.lock);
            if (branch->settled) {
                out.emplace(path, *branch->settled);
                continue;
            }
            DiskMapNode node = branch->accumulator.freezeUnlocked(kMaxChildren);
            guard.unlock();
            out.emplace(path, stateOf(path, std::move(node), finished.count(path) > 0));
        }
        return out;
    }

    // The states once every thread of the call has stopped, settled
    // branches moved out rather than copied. Frees every branch: call once.
    std::map<std::string, DiskMapBranchProgress> finalStates() {
        const auto finished = m_queue.finishedBranchPaths();
        std::map<std::string, DiskMapBranchProgress> out;
        for (auto& [path, branch] : m_branches) {
            if (branch->settled)
                out.emplace(path, std::move(*branch->settled));
            else
                out.emplace(path, stateOf(path, branch->accumulator.freeze(kMaxChildren), finished.count(path) > 0));
            branch.reset();  // as it goes: a volume may have tens of thousands of branches
        }
        return out;
    }

private:
    // One branch: its size tree, and its final state once the worker that
    // read its last folder settled it (guarded by the accumulator's lock).
    struct Branch {
        Branch(const std::string& name, const std::string& path) : accumulator(name, path) {}
        NativeUsageAccumulator accumulator;
        std::optional<DiskMapBranchProgress> settled;
    };

    DiskMapBranchProgress stateOf(const std::string& path, DiskMapNode node, bool finished) {
        const DiskScanCoverage::Branch coverage = m_coverage.of(path);
        DiskMapBranchProgress state;
        state.attemptFinished = finished;
        state.node = std::move(node);
        state.readFailureCount = coverage.failures;
        state.containsSharedFiles = coverage.sharedFiles;
        if (finished) state.externallySharedBytes = m_ledger.externallySharedBytes(path);
        state.rootIdentity = coverage.root;
        state.vanishedReadCount = coverage.vanished;
        return state;
    }

    // Freezes a branch whose folders are all read, so that its tree is
    // frozen once, on the worker that finished it, and freed there.
    void settle(const std::string& path) {
        Branch& branch = *m_branches.at(path);
        DiskMapBranchProgress state = stateOf(path, branch.accumulator.freeze(kMaxChildren), true);
        std::unordered_map<std::string, std::unique_ptr<NativeUsageAccumulator>> released;
        std::lock_guard guard(branch.accumulator.lock);
        branch.settled = std::move(state);
        released.swap(branch.accumulator.children);
    }

    void visit(WorkItem& item, NativeBulkDirectoryReader& reader, std::size_t worker,
               std::vector<SharedFileLedger::Note>& notes, std::vector<WorkItem>& subfolders) {
        if (item.isBranchRoot && m_planner.shouldSkip(item.path, m_rootPath)) return;
        const auto branch = m_branches.find(item.branchPath);
        if (branch == m_branches.end()) return;
        if (item.path.size() >= DirectorySource::kMaxPathLength) {
            m_coverage.noteReadFailure(item.branchPath, false);
            return;
        }
        if (item.isBranchRoot && !openBranchRoot(item)) return;
        if (item.checkStatus && !stillAFolderOfThisMount(item)) return;

        const OpenBranchRoot& root = *item.root;
        const std::string_view relative = relativeTo(root.path, item.path);
        const auto open = [&](int* error) {
            return m_source.openBeneath(*root.directory, relative, item.path, error);
        };
        std::int64_t bytes = 0;
        bool shared = false;
        // In the person's home, files of a folder that has a node of its own
        // become its leaves, so the map and its largest items name them.
        const bool keepsFiles = static_cast<int>(item.components.size()) < item.maxDepth &&
                                m_planner.mapsFilesIn(item.path);
        LargestFileLeaves files(keepsFiles ? kMaxChildren : 0);
        notes.clear();
        subfolders.clear();
        const bool read = reader.enumerateEntries(item.path, open, [&](const NativeDirectoryEntry& entry) {
            if (m_cancellation.isCancelled()) return false;
            if (m_rootDeviceID && entry.deviceID != *m_rootDeviceID) return true;
            if (entry.objectType == DirectoryObjectType::regular) {
                if (entry.sharingFactor() >= 2) {
                    shared = true;
                    if (entry.fileID != 0) notes.push_back(SharedFileLedger::Note::of(entry));
                }
                bytes = saturatingAdd(bytes, entry.attributedSize());
                if (keepsFiles) files.offer(entry.name, entry.attributedSize());
            } else if (entry.objectType == DirectoryObjectType::directory) {
                const bool mayHoldEntries =
                    !entry.entryCount || *entry.entryCount != 0 || (entry.flags & kFirmlinkFlag) != 0;
                if (!mayHoldEntries || entry.mountStatus != 0) return true;
                std::string child = NativeDiskUsageScanner::childPath(item.path, entry.fileName());
                if (m_planner.shouldSkip(child, m_rootPath)) return true;
                WorkItem sub;
                sub.branchPath = item.branchPath;
                sub.path = std::move(child);
                sub.components.reserve(item.components.size() + 1);
                sub.components = item.components;
                if (static_cast<int>(sub.components.size()) < item.maxDepth) sub.components.push_back(entry.name);
                sub.maxDepth = item.maxDepth;
                sub.checkStatus = entry.statusDeferred;
                sub.root = item.root;
                subfolders.push_back(std::move(sub));
            }
            return true;
        });
        if (!read && !m_cancellation.isCancelled())
            m_coverage.noteReadFailure(item.branchPath, !m_source.statPath(item.path, nullptr));
        // Noted per folder, before the folder completes: a branch is never
        // settled while notes of it are still on their way.
        m_ledger.note(notes, item.branchPath, worker);
        if (shared) m_coverage.noteSharedFiles(item.branchPath);
        if (bytes > 0) {
            branch->second->accumulator.add(item.components, bytes, item.maxDepth);
            branch->second->accumulator.addFiles(item.components, files.leaves(), item.maxDepth);
        }
    }

    // The status of a folder its listing only typed, read as the listing
    // would have (never mounting an automount point) but by the worker that
    // reads it, so that a long folder's listing is not one status read per
    // subfolder on one thread. False when it is to be passed over as the
    // listing would have: gone since, no longer a folder, or where another
    // mount starts. A status that cannot be read is a read failure.
    bool stillAFolderOfThisMount(const WorkItem& item) {
        int error = 0;
        const auto status = m_source.statPath(item.path, &error);
        if (!status) {
            if (error != ENOENT) m_coverage.noteReadFailure(item.branchPath, false);
            return false;
        }
        if (status->type != FileType::directory) return false;
        if (m_rootDeviceID && status->device != *m_rootDeviceID) return false;
        // Every folder of a branch lies on its root's mount.
        return !startsAnotherMount(*status, item.root->status);
    }

    // Records the root's identity and opens it; false (with the failure
    // counted) when it is gone, lies on another device or cannot be opened.
    bool openBranchRoot(WorkItem& item) {
        int error = 0;
        const auto status = m_source.statPath(item.path, &error);
        if (status) m_coverage.noteRoot(item.branchPath, DiskMapFolderIdentity::of(*status));
        if (m_rootDeviceID && (!status || status->device != *m_rootDeviceID)) {
            m_coverage.noteReadFailure(item.branchPath, !status);
            return false;
        }
        auto root = std::make_shared<OpenBranchRoot>();
        root->path = item.path;
        root->directory = m_source.open(item.path, &error);
        if (!root->directory) {
            m_coverage.noteReadFailure(item.branchPath, !m_source.statPath(item.path, nullptr));
            return false;
        }
        // Swapped for another volume's folder since the look above.
        root->status = root->directory->status(nullptr);
        if (m_rootDeviceID && root->status && root->status->device != *m_rootDeviceID) {
            m_coverage.noteReadFailure(item.branchPath, false);
            return false;
        }
        item.root = std::move(root);
        return true;
    }

    const NativeDiskUsageScanner& m_planner;
    const DirectorySource& m_source;
    const std::string& m_rootPath;
    const std::optional<std::uint64_t> m_rootDeviceID;
    const DiskScanCancellation& m_cancellation;
    // Filled before the workers start, read-only afterwards.
    std::unordered_map<std::string, std::unique_ptr<Branch>> m_branches;
    SharedFileLedger m_ledger;
    DiskScanCoverage m_coverage;
    DirectoryWorkQueue m_queue;
};

ParallelBranchScanner::ParallelBranchScanner(const NativeDiskUsageScanner& planner) : m_planner(planner) {}

ParallelBranchScanner::Result ParallelBranchScanner::scan(const std::vector<NativeDiskUsageScanner::Branch>& branches,
                                                          const std::string& rootPath,
                                                          std::optional<std::uint64_t> rootDeviceID,
                                                          const DiskScanCancellation& cancellation, DiskScanPace pace,
                                                          const Progress& progress) const {
    if (branches.empty()) return {};
    assert(pace.workers >= 0 && "a pace has no negative worker count");
    const DiskScanSystem& system = m_planner.system();
    const DirectorySource& source = *system.directories;

    Call call(m_planner, rootPath, rootDeviceID, cancellation, pace.workers);
    std::vector<WorkItem> items;
    items.reserve(branches.size());
    for (const auto& branch : branches) {
        call.addBranch(branch);
        WorkItem item;
        item.branchPath = branch.path;
        item.path = m_planner.branchReadPath(branch.path, rootPath);
        item.maxDepth = branch.detailDepth;
        item.isBranchRoot = true;
        items.push_back(std::move(item));
    }
    call.queue().start(std::move(items));

    Clock& clock = system.clock ? *system.clock : Clock::system();
    const std::uint64_t firstReport = clock.continuousNanoseconds() + nanoseconds(kFirstReport);
    // Reports run on a thread of their own, one after the other; the
    // flag is looked at before each, so none starts after cancellation.
    std::jthread reporter([&](std::stop_token stop) {
        ThreadPriority::lowerCurrentThreadForBackgroundWork();
        const std::uint64_t interval = nanoseconds(kReportInterval);
        std::uint64_t deadline = firstReport;
        while (clock.sleepUntil(deadline, stop)) {
            if (!cancellation.isCancelled() && progress) progress(call.states());
            deadline += interval;
            // A report that overran skips the deadlines it missed.
            const std::uint64_t now = clock.continuousNanoseconds();
            if (deadline <= now) deadline = now + interval - (now - deadline) % interval;
        }
    });

    {
        // Threads of their own rather than a shared pool: a thread that
        // lowered its priority for background work cannot raise it again.
        const bool background = pace.qos == DiskScanQualityOfService::utility;
        std::vector<std::jthread> workers;
        for (int i = 0; i < pace.workers; ++i) {
            try {
                const auto worker = static_cast<std::size_t>(i);
                workers.emplace_back([&call, &source, background, worker] {
                    if (background) ThreadPriority::lowerCurrentThreadForBackgroundWork();
                    NativeBulkDirectoryReader reader(source);
                    reader.deferFolderStatus();
                    call.work(reader, worker);
                });
            } catch (const std::system_error&) {
                break;  // no more threads: those that started do the work
            }
        }
    }  // joins every worker

    reporter.request_stop();
    reporter.join();
    return Result{call.finalStates()};
}

}  // namespace dravik
