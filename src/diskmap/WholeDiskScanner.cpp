#include "diskmap/WholeDiskScanner.h"

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "cleanup/StorageVolumeIdentity.h"
#include "core/Saturating.h"
#include "core/PathRules.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapCheckpointWriter.h"
#include "diskmap/DiskMapScanFraction.h"
#include "diskmap/DiskScanPassCounter.h"
#include "platform/AtomicFile.h"
#include "platform/ThreadPriority.h"

namespace dravik {
namespace {

using ScanPlan = NativeDiskUsageScanner::ScanPlan;
using ScanResult = NativeDiskUsageScanner::ScanResult;
using BranchStates = std::map<std::string, DiskMapBranchProgress>;

// What earlier scans of the volume left behind, as far as it fits this scan.
struct History {
    std::optional<DiskMapCheckpointRecord> checkpoint;
    std::optional<DiskMapCacheRecord> cache;  // whole when it is the preview, else in outline
    bool previewFromCheckpoint = false;
    bool hasPreview() const { return previewFromCheckpoint || cache; }
};

// Work on a thread of its own beside the stream's, at the stream's pace.
// join() waits for it and passes on what it threw; dropped unjoined (the
// scan cancelled or failed), it is waited for and what it threw goes with
// the scan.
class SideTask {
public:
    explicit SideTask(std::function<void()> work)
        : m_thread([this, work = std::move(work), pace = DiskScanPace::current()] {
              DiskScanPaceBinding binding(pace);
              try {
                  work();
              } catch (const std::exception&) {
                  m_failure = std::current_exception();
              }
          }) {}
    void join() {
        if (m_thread.joinable()) m_thread.join();
        if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    std::exception_ptr m_failure;  // read only once the thread is joined
    std::jthread m_thread;         // last: joined before the rest goes
};

// One scan of one stream, on the stream's thread. Side tasks plan it
// (writing only the plan's members, which nothing reads before they are
// joined), make the preview (reading only the history, which stays as it
// is) and make the finished map's file while the checkpoint is written; all
// are joined before the scan reports anything or ends. The progress handler
// runs on the scan's progress thread meanwhile: it reads only what is fixed
// before the scan starts, and touches the writer and the pass counter under
// their own locks and the channel, which any thread may feed.
class ScanRun {
public:
    ScanRun(std::string rootPath, int maxDepth, DiskMapScanEnvironment environment, double reuseFreshMapFor,
            std::optional<Date> notBefore, DiskMapSnapshotStream::Channel& channel)
        : m_rootPath(std::move(rootPath)), m_maxDepth(maxDepth), m_environment(std::move(environment)),
          m_reuseFreshMapFor(reuseFreshMapFor), m_notBefore(notBefore), m_channel(channel),
          m_clock(m_environment.clock ? *m_environment.clock : Clock::system()) {}

    void run();

private:
    bool cancelled() const { return m_channel.cancellation().isCancelled(); }
    const std::optional<std::string>& directory() const { return m_environment.cacheDirectory; }

    // Sets the event id, access level, volume name and plan.
    void plan();
    History lookUpHistory();
    DiskMapInventorySnapshot preview(const History& history) const;
    DiskMapInventorySnapshot cachePreview(const DiskMapCacheRecord& cache) const;
    bool freshMapAnswers(const History& history) const;
    std::map<std::string, std::int64_t> expectedSizes(const History& history) const;
    DiskMapCheckpointRecord::Resumption resumption(const History& history) const;
    void progress(const ScanResult& partial);
    DiskMapInventorySnapshot progressSnapshot(const ScanResult& partial) const;
    // Read-only on `result` and this run: made on a thread of its own.
    DiskMapCacheRecord finishedMap(const ScanResult& result, Date capturedAt) const;
    void finish(ScanResult result, Date capturedAt);

    const std::string m_rootPath;
    const int m_maxDepth;
    const DiskMapScanEnvironment m_environment;
    const double m_reuseFreshMapFor;
    const std::optional<Date> m_notBefore;
    DiskMapSnapshotStream::Channel& m_channel;
    Clock& m_clock;

    // Fixed before the scan starts.
    Date m_startedAt;
    std::string m_volumeID;
    std::uint64_t m_eventID = 0;
    DiskMapAccessLevel m_accessLevel = DiskMapAccessLevel::unknown;
    std::string m_volumeName;
    ScanPlan m_plan;
    std::map<std::string, std::int64_t> m_expectedSizes;
    std::unique_ptr<DiskMapCheckpointWriter> m_writer;
    DiskScanPassCounter m_pass;
};

void ScanRun::run() {
    m_startedAt = m_clock.now();
    m_volumeID = m_environment.volumeIdentity(m_rootPath);
    // Folders without any volume identifier must not share one map.
    if (m_volumeID == StorageVolumeIdentity::kHomeVolume) m_volumeID += ":" + m_rootPath;
    DiskMapCheckpointStore::beginGeneration(m_volumeID, m_startedAt, directory());

    // A scan that cannot end on a saved map is planned while its history is
    // read; one that may, only once it must read.
    std::optional<SideTask> planning;
    if (m_reuseFreshMapFor <= 0) planning.emplace([this] { plan(); });
    const History history = lookUpHistory();
    if (cancelled()) return;
    // The preview is made and shown meanwhile too, and always before the
    // scan reports anything.
    std::optional<SideTask> preview;
    if (history.hasPreview())
        preview.emplace([this, &history] { m_channel.yield(this->preview(history)); });
    if (m_reuseFreshMapFor > 0 && freshMapAnswers(history)) {
        if (preview) preview->join();
        return;
    }
    if (planning)
        planning->join();
    else
        plan();
    if (cancelled()) return;

    m_expectedSizes = expectedSizes(history);
    const auto resumed = resumption(history);
    if (cancelled()) return;

    m_writer = std::make_unique<DiskMapCheckpointWriter>(
        DiskMapCheckpointWriter::Scan{m_volumeID, m_plan, m_accessLevel, m_eventID, m_startedAt,
                                      history.checkpoint ? history.checkpoint->sharedBytesBaseline : std::nullopt,
                                      directory()},
        m_clock);
    if (preview) preview->join();
    const NativeDiskUsageScanner::ScanProgress handler = [this](const ScanResult& partial) { progress(partial); };
    const DiskScanCancellation& cancellation = m_channel.cancellation();
    ScanResult result =
        m_environment.scan(m_plan, m_volumeName, resumed.states, resumed.branchesToScan, cancellation, handler);

    // Carried-over branches no longer add up when the bytes shared across
    // branch borders moved: the whole volume is read once more.
    if (!cancelled() && !resumed.states.empty() && history.checkpoint &&
        history.checkpoint->sharingChanged(result.branchStates)) {
        m_writer->save(result, false, false);
        m_channel.yield(progressSnapshot(result));
        m_pass.set(2);
        result = m_environment.scan(m_plan, m_volumeName, {}, m_plan.branches, cancellation, handler);
    }

    // The last state is always written: as the end of the scan, or as a
    // checkpoint to resume from when it was cancelled. A finished map's file
    // is made meanwhile on a thread of its own, put in place after the
    // checkpoint, and the two share one sync of their folder, all before
    // the map is shown.
    AtomicFile::FolderSyncs syncs;
    const Date capturedAt = m_clock.now();
    std::optional<DiskMapCacheStore::Prepared> map;
    {
        std::optional<SideTask> mapWriter;  // what it throws ends the stream as a failure here would
        if (!cancelled() && result.isComplete && result.readFailureCount == 0)
            mapWriter.emplace([&] { map = DiskMapCacheStore::prepare(finishedMap(result, capturedAt), directory()); });
        m_writer->save(result, !cancelled(), true);
        if (mapWriter) mapWriter->join();
    }
    if (cancelled()) return;
    if (map) DiskMapCacheStore::place(std::move(*map), m_startedAt);
    syncs.finish();
    finish(std::move(result), capturedAt);
}

// The event id is taken before anything is read: every later change is
// either in the map or reported by the journal next time.
void ScanRun::plan() {
    m_eventID = m_environment.currentEventID(m_rootPath);
    m_accessLevel = m_environment.accessLevel(m_rootPath);
    m_volumeName = m_environment.volumeName(m_rootPath);
    m_plan = m_environment.makePlan(m_rootPath, m_maxDepth);
}

History ScanRun::lookUpHistory() {
    History h;
    h.checkpoint = DiskMapCheckpointStore::load(m_volumeID, m_rootPath, m_maxDepth,
                                                DiskMapInventorySnapshot::kScannerRevision, directory());
    // The cache's trees are needed only when it is the preview; otherwise
    // its dates and branch sizes are all this scan reads of it.
    h.cache = DiskMapCacheStore::accepted(m_volumeID, m_rootPath, m_maxDepth, directory(), DiskMapFiles::Detail::outline);
    if (h.checkpoint &&
        (!h.cache || h.checkpoint->previewCapturedAt.value_or(h.checkpoint->createdAt) >= h.cache->createdAt)) {
        h.previewFromCheckpoint = true;
    } else if (h.cache) {
        h.cache = DiskMapCacheStore::accepted(m_volumeID, m_rootPath, m_maxDepth, directory());
    }
    return h;
}

// Only reads `history`, which stays as it is while the preview is made.
DiskMapInventorySnapshot ScanRun::preview(const History& history) const {
    if (history.previewFromCheckpoint)
        return history.checkpoint->snapshot(DiskMapSnapshotProvenance::cachedPreview, *m_environment.composer);
    return cachePreview(*history.cache);
}

DiskMapInventorySnapshot ScanRun::cachePreview(const DiskMapCacheRecord& cache) const {
    DiskMapInventorySnapshot s;
    s.root = m_environment.composer->restoringSavedHierarchy(cache.root, cache.branches);
    s.isComplete = true;
    s.accessLevel = cache.accessLevel.value_or(DiskMapAccessLevel::unknown);
    s.volumeID = m_volumeID;
    s.capturedAt = cache.createdAt;
    s.validatedEventID = cache.eventID;
    s.scannerRevision = DiskMapInventorySnapshot::kScannerRevision;
    s.provenance = DiskMapSnapshotProvenance::cachedPreview;
    s.readFailureCount = 0;
    s.rootIsNormalized = true;
    s.isFinished = true;
    s.scanStartedAt = cache.startedAt;
    return s;
}

bool ScanRun::freshMapAnswers(const History& h) const {
    struct SavedTimes {
        std::optional<Date> startedAt;
        Date finishedAt;
    };
    std::optional<SavedTimes> saved;
    DiskMapAccessLevel savedAccess = DiskMapAccessLevel::unknown;
    if (h.previewFromCheckpoint) {
        // Only the end of a scan counts as a finished map; a carried
        // preview has no known start.
        if (h.checkpoint->isTerminal)
            saved = SavedTimes{h.checkpoint->previewRoot ? std::nullopt : std::optional(h.checkpoint->generationStartedAt),
                               h.checkpoint->createdAt};
        savedAccess = h.checkpoint->accessLevel;
    } else if (h.cache) {
        saved = SavedTimes{h.cache->startedAt, h.cache->createdAt};
        savedAccess = h.cache->accessLevel.value_or(DiskMapAccessLevel::unknown);
    }
    const bool tooOld = m_notBefore && (!saved || !saved->startedAt || *saved->startedAt <= *m_notBefore);
    const DiskMapAccessLevel current = m_environment.accessLevel(m_rootPath);
    return saved && !tooOld && current == savedAccess &&
           m_reuseFreshMapFor > m_clock.now().timeIntervalSince(saved->finishedAt);
}

std::map<std::string, std::int64_t> ScanRun::expectedSizes(const History& h) const {
    std::map<std::string, std::int64_t> expected;
    if (h.cache)
        for (const auto& b : h.cache->branches) expected.insert_or_assign(b.branch.path, b.node.size);
    if (h.checkpoint)
        for (const auto& b : h.checkpoint->branches)
            if (b.progress.attemptFinished) expected.insert_or_assign(b.branch.path, b.progress.node.size);
    return expected;
}

DiskMapCheckpointRecord::Resumption ScanRun::resumption(const History& h) const {
    if (h.checkpoint && h.checkpoint->accessLevel == m_accessLevel) {
        if (auto changes = m_environment.changedPaths(h.checkpoint->eventID, m_plan.rootPath)) {
            // The scanner's own writes of its files are no change of the volume.
            DiskMapCacheStore::eraseContained(changes->folders, directory());
            DiskMapCacheStore::eraseContained(changes->subtrees, directory());
            return h.checkpoint->resume(m_plan, *changes, m_environment.folderIdentity);
        }
    }
    return DiskMapCheckpointRecord::Resumption{{}, m_plan.branches};
}

void ScanRun::progress(const ScanResult& partial) {
    m_writer->save(partial, false, false);
    m_channel.yield(progressSnapshot(partial));
}

DiskMapInventorySnapshot ScanRun::progressSnapshot(const ScanResult& partial) const {
    DiskMapInventorySnapshot s;
    s.root = partial.root;
    s.isComplete = false;
    s.isFinished = false;
    s.accessLevel = m_accessLevel;
    s.volumeID = m_volumeID;
    s.validatedEventID = m_eventID;
    s.capturedAt = m_clock.now();
    s.provenance = DiskMapSnapshotProvenance::livePartial;
    s.readFailureCount = partial.readFailureCount;
    s.rootIsNormalized = true;
    s.scanStartedAt = m_startedAt;
    DiskMapScanProgress progress;
    for (const auto& b : m_plan.branches) {
        const auto it = partial.branchStates.find(b.path);
        if (it == partial.branchStates.end()) continue;
        if (it->second.node.size > 0) progress.bytesFound = saturatingAdd(progress.bytesFound, it->second.node.size);
        if (it->second.attemptFinished) ++progress.finishedFolders;
    }
    progress.totalFolders = static_cast<int>(m_plan.branches.size());
    progress.fraction = DiskMapScanFraction::weightedFraction(m_plan, partial.branchStates, m_expectedSizes);
    progress.pass = m_pass.get();
    s.progress = progress;
    return s;
}

DiskMapCacheRecord ScanRun::finishedMap(const ScanResult& result, Date capturedAt) const {
    std::map<std::string, DiskMapNode> nodes;
    for (const auto& [path, state] : result.branchStates) nodes.emplace(path, state.node);
    DiskMapCacheRecord record;
    record.volumeID = m_volumeID;
    record.createdAt = capturedAt;
    record.eventID = m_eventID;
    record.accessLevel = m_accessLevel;
    record.scannerRevision = DiskMapInventorySnapshot::kScannerRevision;
    record.branches = NativeDiskUsageScanner::cachedBranches(m_plan, nodes);
    record.root = result.root;
    record.maxDepth = m_maxDepth;
    record.startedAt = m_startedAt;
    return record;
}

void ScanRun::finish(ScanResult result, Date capturedAt) {
    DiskMapInventorySnapshot s;
    s.root = std::move(result.root);
    s.isComplete = result.isComplete;
    s.isFinished = result.isFinished;
    s.accessLevel = m_accessLevel;
    s.volumeID = m_volumeID;
    s.validatedEventID = m_eventID;
    s.capturedAt = capturedAt;
    s.provenance = result.isComplete ? DiskMapSnapshotProvenance::validated : DiskMapSnapshotProvenance::partialResult;
    s.readFailureCount = result.readFailureCount;
    s.rootIsNormalized = true;
    s.scanStartedAt = m_startedAt;
    if (result.isFinished) {
        std::vector<DiskMapNode> nodes;
        for (auto& [path, state] : result.branchStates) nodes.push_back(std::move(state.node));
        nodes.insert(nodes.end(), m_plan.systemUsageNodes.begin(), m_plan.systemUsageNodes.end());
        s.domainTotals = m_environment.domainTotals(nodes);
        s.overviewKindTotals = m_environment.overviewKindTotals(s.root);
    }
    m_channel.yield(std::move(s));
}

}  // namespace

DiskMapSnapshotStream WholeDiskScanner::snapshots(const std::string& rootPath, int maxDepth,
                                                  DiskMapScanEnvironment environment, double reuseFreshMapFor,
                                                  std::optional<Date> notBefore, DiskScanPace pace) {
    return DiskMapSnapshotStream([root = PathRules::standardize(rootPath), maxDepth,
                                  environment = std::move(environment),
                                  reuseFreshMapFor, notBefore, pace](DiskMapSnapshotStream::Channel& channel) {
        if (pace.qos != DiskScanQualityOfService::userInitiated) ThreadPriority::lowerCurrentThreadForBackgroundWork();
        DiskScanPaceBinding binding(pace);
        ScanRun(root, maxDepth, environment, reuseFreshMapFor, notBefore, channel).run();
    });
}

}  // namespace dravik
