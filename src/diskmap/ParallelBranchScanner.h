#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/DiskScanCancellation.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/DirectorySource.h"

namespace dravik {

// Measures the branches of one volume at once: `pace.workers` threads,
// each with its own folder reader, walk every folder under every branch,
// add each folder's file bytes into one size tree per branch, count shared
// files through the shared-file ledger and count the folders that failed
// to read. The worker that reads a branch's last folder settles the branch:
// freezes its tree into map nodes and frees it. Progress is reported on a
// timer from a thread of its own; the call blocks until every worker and
// the timer have stopped.
class ParallelBranchScanner {
public:
    // A branch root as opened for reading. Every folder of the branch
    // opens beneath it, so that a folder swapped for a link or a mount
    // after its listing is refused instead of read elsewhere. Shared by
    // the branch's waiting folders; closed when the last one is done.
    struct OpenBranchRoot {
        std::unique_ptr<DirectorySource::Directory> directory;
        std::string path;                   // the path it was opened by
        std::optional<FileStatus> status;  // the opened folder's, read once before it is shared
    };

    // One folder waiting to be read.
    struct WorkItem {
        std::string branchPath;               // the key of every per-branch table
        std::string path;                     // where the folder is read from
        std::vector<std::string> components;  // folders from the branch root to here, at most maxDepth
        int maxDepth = 1;                     // the branch's detail depth
        bool isBranchRoot = false;
        // Listed as a folder without its status: read before the folder.
        bool checkStatus = false;
        std::shared_ptr<const OpenBranchRoot> root;  // absent for a branch root until it is opened
    };

    struct Result {
        std::map<std::string, DiskMapBranchProgress> states;  // one per branch of the call
    };

    using Progress = std::function<void(const std::map<std::string, DiskMapBranchProgress>&)>;

    static constexpr std::chrono::milliseconds kFirstReport{650};
    static constexpr std::chrono::milliseconds kReportInterval{1600};
    static constexpr std::size_t kMaxChildren = kMapChildrenPerLevel;

    // The skip rules, folder source and clock come from `planner`, which
    // must outlive the scanner.
    explicit ParallelBranchScanner(const NativeDiskUsageScanner& planner);

    // Branch paths must be unique. `progress` runs on the scan's progress
    // thread, never twice at once and never once the call has returned; no
    // report starts after `cancellation` is set. With no branches the call
    // returns at once without any report; with 0 workers it reads nothing
    // and every branch is unfinished.
    Result scan(const std::vector<NativeDiskUsageScanner::Branch>& branches, const std::string& rootPath,
                std::optional<std::uint64_t> rootDeviceID, const DiskScanCancellation& cancellation,
                DiskScanPace pace, const Progress& progress) const;

private:
    class Call;

    const NativeDiskUsageScanner& m_planner;
};

}  // namespace dravik
