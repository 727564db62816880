/*
 * Keeps the state of compression work on the main thread and sends the blocking parts to
 * background tasks. An estimate goes through discovery, then measuring, with the phase and a
 * generation number deciding which results still count. A run compresses or uncompresses folders
 * in batches, one batch at a time: nextBatch() starts a batch, its completion calls nextBatch()
 * again, and finishRun() writes the receipt and measures the changed folders once more. Starting
 * either kind of work needs the idle phase, so the two never overlap. Receipts, compressed
 * folders, the estimate and the paths of a run in progress are stored in the defaults and read
 * back by restore().
 */
#include "compression/CompressionModel.h"

#include <algorithm>
#include <utility>

#include "compression/CompressionAlgorithm.h"
#include "compression/CompressionFolderMeasurer.h"
#include "compression/CompressionWriter.h"
#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "diskmap/DiskMapAccessProbe.h"
#include "diskmap/DiskScanSystem.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace dravik {

// The end of the start-up clean-up, for a run that waits for it.
struct CompressionModel::Cleanup {
    // Set on the main thread when the clean-up completes. From then on run() posts its first step
    // instead of queueing it in `waiting`.
    bool finished = false;
    // First steps of runs begun before the clean-up ended. Each holds the model strongly, and the
    // completion empties the list, which also breaks the ownership cycle from model to clean-up
    // and back.
    std::vector<std::function<void()>> waiting;
};

// One compress or uncompress run, from its start to its receipt.
struct CompressionModel::Run {
    // The model's generation when the run began. Progress reports carry it, and finishRun() does
    // nothing when the model has moved on to another.
    int generation = 0;
    // Shared with the worker and with stop(). It also tells the receipt whether the run was
    // stopped.
    std::shared_ptr<DiskScanCancellation> flag;
    CompressionAction action = CompressionAction::compress;
    // Every folder asked for, including apps that a later batch check skips. These paths are
    // stored as in progress before the first batch.
    std::vector<CompressionFolder> folders;
    std::vector<std::vector<CompressionFolder>> batches;
    // Position of the batch to take next. It advances when a batch is taken, so a skipped batch is
    // not looked at again.
    std::size_t nextBatch = 0;
    std::vector<std::string> openApps;  // names: given at the start, then skipped batches
    std::vector<std::string> exclusions;
    // Items from the finished batches, in batch order. Skipped batches add nothing here.
    std::vector<CompressionRunItem> results;
    // Where the file system compresses, the volume whose free space is
    // measured before the first batch and after each; empty elsewhere.
    std::string measuredVolume;
    // Set by the first batch that reaches the writer and left alone by later ones.
    std::optional<std::int64_t> freeBefore;
    // Overwritten after every batch, so the last one gives the figure for the whole run.
    std::optional<std::int64_t> freeAfter;
    // Turns true when the first batch goes to the writer. Skipped batches do not count, so the
    // "before" figure is still taken if the run opens with a skipped app.
    bool batchStarted = false;
};

// What one batch of a run hands back.
struct CompressionModel::Batch {
    std::vector<CompressionRunItem> items;
    std::optional<std::int64_t> freeBefore;
    std::optional<std::int64_t> freeAfter;
};

namespace {

// Path to first position.
template <class Item>
std::unordered_map<std::string, std::size_t> indexByPath(const std::vector<Item>& items) {
    // emplace() leaves an existing key alone, so with a repeated path the earlier position wins.
    // Positions hold only while the list keeps its order, so list and index must be replaced
    // together.
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].folder.path, i);
    return index;
}

template <class T>
std::optional<std::string> encoded(const T& value) {
    try {
        return json::encodeStandard(value);
    } catch (const json::EncodeError&) {
        return std::nullopt;  // not stored; the key keeps what it held
    }
}

bool canCompress(const CompressionEnvironment& environment, CompressionSupport support) {
    switch (support) {
        // This form depends on the encoder as well as the volume: any chosen algorithm other than
        // LZVN counts as unable to compress.
        case CompressionSupport::decmpfs: return environment.chosenAlgorithm() == CompressionAlgorithm::lzvn;
        case CompressionSupport::fileSystem: return true;
        case CompressionSupport::otherFileSystem:
        case CompressionSupport::readOnly:
        case CompressionSupport::missing: break;
    }
    return false;
}

// The volume's free space once what it holds in memory is committed, so
// that space freed by the run counts.
std::optional<std::int64_t> committedFreeSpace(const CompressedFileStore& store, const std::string& volume) {
    store.syncVolume(volume);  // a refusal leaves the figure only less exact
    return store.freeSpace(volume);
}

std::optional<bool> probeFullDiskAccess() {
    // Built once, on the first check, and reused by later ones.
    static const DiskScanSystem system = DiskScanSystem::live();
    switch (DiskMapAccessProbe(system).current("/")) {
        case DiskMapAccessLevel::full: return true;
        case DiskMapAccessLevel::limited: return false;
        case DiskMapAccessLevel::unknown: break;
    }
    // An unknown level stays absent rather than turning into false, so callers can tell "no
    // access" from "cannot tell".
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CompressionModel> CompressionModel::create(Dependencies dependencies) {
    // The constructor is private, which rules out make_shared. restore() must wait until the
    // shared pointer exists, because the clean-up it may start calls weak_from_this(), which would
    // be empty inside the constructor.
    std::shared_ptr<CompressionModel> model(new CompressionModel(std::move(dependencies)));
    model->restore();
    return model;
}

// The launch time is read through m_clock because d.clock has already been moved from. This relies
// on m_clock being declared before m_launchedAt, since members are initialised in declaration
// order.
CompressionModel::CompressionModel(Dependencies d)
    : m_roots(std::move(d.roots)),
      m_defaults(std::move(d.defaults)),
      m_openAppPaths(std::move(d.openAppPaths)),
      m_fullDiskAccessCheck(std::move(d.fullDiskAccess)),
      m_executor(std::move(d.executor)),
      m_clock(std::move(d.clock)),
      m_environment(d.environment),
      m_launchedAt(m_clock->now()) {
    if (!m_openAppPaths) m_openAppPaths = [] { return runningAppPaths(Workspace::system()); };
    if (!m_fullDiskAccessCheck) m_fullDiskAccessCheck = probeFullDiskAccess;
}

void CompressionModel::restore() {
    if (!m_defaults) return;
    // Each stored value is restored on its own: one that is absent or does not decode leaves its
    // field at the default and does not hold up the others.
    if (auto data = m_defaults->data(std::string(CompressionDefaultsKey::receipts))) {
        if (auto receipts = json::decodeStandard<std::vector<CompressionReceipt>>(*data)) m_receipts.set(*receipts);
    }
    if (auto data = m_defaults->data(std::string(CompressionDefaultsKey::compressedFolders))) {
        if (auto folders = json::decodeStandard<CompressionCompressedFolders>(*data)) m_compressedFolders.set(*folders);
    }
    if (auto data = m_defaults->data(std::string(CompressionDefaultsKey::estimate))) {
        if (auto estimate = json::decodeStandard<CompressionEstimate>(*data)) {
            // Folders that have gone since the estimate was stored are dropped first, so the
            // savings total below counts only those still present.
            std::erase_if(estimate->items,
                          [](const CompressionEstimateItem& item) { return !pathExistsNoFollow(item.folder.path); });
            // Both values are read before the estimate is moved into the model.
            const bool stopped = estimate->stopped;
            const std::int64_t saved = estimate->savedBytes();
            setEstimate(std::move(*estimate));
            // A stopped estimate covers only part of the folders, so its items are shown but no
            // completed total is published.
            m_completedSavings.set(stopped ? std::nullopt : std::optional<std::int64_t>(saved));
        }
    }
    // The key exists only between the first step of a run and its end, so paths found here mean
    // the last run never finished.
    if (auto paths = m_defaults->stringArray(std::string(CompressionDefaultsKey::inProgress)); paths && !paths->empty())
        startLeftoverCleanup(std::move(*paths));
}

void CompressionModel::startLeftoverCleanup(std::vector<std::string> paths) {
    auto cleanup = std::make_shared<Cleanup>();
    m_leftoverCleanup = cleanup;
    // The launch time goes along as the cut-off for the removal, and the paths that could not be
    // removed come back as kept copies.
    offMainThread<std::vector<std::string>>(
        m_tasks, m_executor,
        [paths = std::move(paths), before = m_launchedAt, store = m_environment.store] {
            return CompressionWriter::removeLeftovers(paths, before, *store);
        },
        [weak = weak_from_this(), defaults = m_defaults, cleanup](std::vector<std::string> kept) {
            if (auto self = weak.lock()) {
                self->m_keptCopies.modify([&](auto& copies) { copies.insert(copies.end(), kept.begin(), kept.end()); });
            }
            // The key has to go before the waiting runs resume. A resumed run stores its own paths
            // under the same key, and removing it afterwards would erase them.
            defaults->remove(std::string(CompressionDefaultsKey::inProgress));
            cleanup->finished = true;
            // The list is swapped out before the calls, so the captured models are released once
            // the loop ends.
            for (auto& resume : std::exchange(cleanup->waiting, {})) resume();
        });
}

bool CompressionModel::available() const {
    return canCompress(m_environment, m_environment.store->compressionSupport(m_roots.home));
}

bool CompressionModel::isEstimating() const {
    return *m_phase == CompressionPhase::finding || *m_phase == CompressionPhase::measuring;
}

std::vector<CompressionEstimateItem> CompressionModel::compressible() const {
    std::vector<CompressionEstimateItem> out;
    if (!*m_estimate) return out;
    for (const auto& item : (*m_estimate)->items) {
        // The limit is inclusive: an item saving 1048576 bytes is offered, one saving 1048575 is
        // not.
        if (item.finished && item.savedBytes >= kLeastOffered && !isCompressed(item.folder)) out.push_back(item);
    }
    return out;
}

bool CompressionModel::isCompressed(const CompressionFolder& folder) const {
    auto it = m_compressedFolders->find(folder.path);
    // An entry whose latest compress run did not finish does not count, so its folder can be
    // offered again.
    return it != m_compressedFolders->end() && it->second.finished;
}

void CompressionModel::setEstimate(std::optional<CompressionEstimate> estimate) {
    // The index is built while the estimate still holds its items, before the move on the next
    // line. No estimate gives an empty index.
    m_estimateIndex = estimate ? indexByPath(estimate->items) : decltype(m_estimateIndex){};
    m_estimate.set(std::move(estimate));
}

void CompressionModel::setRunning(std::vector<CompressionRunItem> items) {
    m_runningIndex = indexByPath(items);
    m_running.set(std::move(items));
}

void CompressionModel::start(const std::vector<std::string>& exclusions) {
    if (!available() || *m_phase != CompressionPhase::idle) return;
    // The new number makes any step or progress report still carrying an older one fall away.
    const int g = ++m_generation;
    auto flag = std::make_shared<DiskScanCancellation>();
    m_cancellation = flag;
    m_phase.set(CompressionPhase::finding);
    m_completedSavings.set(std::nullopt);
    CompressionEstimate fresh;
    fresh.startedAt = m_clock->now();
    // The fresh estimate has no finish date, which keeps saveEstimate() from storing it until
    // measuring ends. The previous estimate stays in the defaults until then.
    setEstimate(std::move(fresh));

    offMainThread<CompressionDiscovery>(
        m_tasks, m_executor,
        [roots = m_roots, exclusions, flag, clock = m_clock, environment = m_environment] {
            auto discovery = CompressionEstimator::discover(roots, exclusions, clock->now(), *flag, {}, *environment.store);
            // A folder on a volume that cannot hold compressed files (an
            // install folder on another file system) is not offered.
            std::erase_if(discovery.folders, [&](const CompressionFolder& folder) {
                return !canCompress(environment, environment.store->compressionSupport(folder.path));
            });
            return discovery;
        },
        [self = shared_from_this(), exclusions, flag, g](CompressionDiscovery discovery) {
            if (self->m_generation != g) return;
            if (*self->m_estimate) {
                CompressionEstimate estimate = **self->m_estimate;
                // Items are listed with only their folder filled in, so progress reports have a
                // place to land. The folders are copied here because the list itself is moved into
                // the measuring task further down.
                estimate.items.clear();
                for (const auto& folder : discovery.folders) {
                    CompressionEstimateItem item;
                    item.folder = folder;
                    estimate.items.push_back(std::move(item));
                }
                estimate.activeProjectCount = discovery.activeProjectCount;
                estimate.managedAppCount = discovery.managedAppCount;
                estimate.protectedAppCount = discovery.protectedAppCount;
                self->setEstimate(std::move(estimate));
            }
            self->m_phase.set(CompressionPhase::measuring);
            offMainThread<std::vector<CompressionEstimateItem>>(
                self->m_tasks, self->m_executor,
                [folders = std::move(discovery.folders), exclusions, flag, environment = self->m_environment,
                 executor = self->m_executor, weak = std::weak_ptr(self), g] {
                    return CompressionEstimator::measure(
                        folders, exclusions, *flag,
                        [&](const CompressionEstimateItem& item) {
                            // The report is copied into the job, since the job runs later on the
                            // main thread, when the worker's item may be gone.
                            executor->post([weak, item, g] {
                                if (auto model = weak.lock()) model->record(item, g);
                            });
                        },
                        environment);
                },
                [self, flag, g](std::vector<CompressionEstimateItem> measured) {
                    if (self->m_generation != g) return;
                    if (*self->m_estimate) {
                        CompressionEstimate estimate = **self->m_estimate;
                        // The final list replaces the one built up from progress reports, and
                        // setEstimate() rebuilds the index to match it.
                        estimate.items = std::move(measured);
                        estimate.finishedAt = self->m_clock->now();
                        // A stopped estimate still gets a finish date and is saved, with this mark
                        // to keep its total from being shown as complete after a restart.
                        estimate.stopped = flag->isCancelled();
                        self->setEstimate(std::move(estimate));
                    }
                    self->m_fullDiskAccess.set(self->checkAccess());
                    self->m_phase.set(CompressionPhase::idle);
                    std::optional<std::int64_t> savings;
                    if (!flag->isCancelled() && *self->m_estimate) savings = (*self->m_estimate)->savedBytes();
                    self->m_completedSavings.set(savings);
                    self->saveEstimate();
                });
        });
}

void CompressionModel::record(const CompressionEstimateItem& item, int generation) {
    // Reports that arrive after the final list has been set find the phase idle and are dropped,
    // so they cannot overwrite it.
    if (generation != m_generation || *m_phase != CompressionPhase::measuring || !*m_estimate) return;
    auto it = m_estimateIndex.find(item.folder.path);
    if (it == m_estimateIndex.end()) return;
    // Replacing the item in place keeps the order, so the index stays valid without a rebuild.
    m_estimate.modify([&](auto& estimate) { estimate->items[it->second] = item; });
}

void CompressionModel::saveEstimate() {
    if (!*m_estimate || !(*m_estimate)->finishedAt) return;
    auto data = encoded(**m_estimate);
    if (data && m_defaults) m_defaults->setData(std::string(CompressionDefaultsKey::estimate), std::move(*data));
}

void CompressionModel::refreshAccessForSavedEstimate() {
    // The access answer is not stored with the estimate, so a restored one starts without it. If
    // the check cannot tell, the value stays absent and the next call asks again.
    if (*m_estimate && !*m_fullDiskAccess && *m_phase == CompressionPhase::idle) m_fullDiskAccess.set(checkAccess());
}

void CompressionModel::reviewCompression(const std::vector<CompressionEstimateItem>& items) {
    if (!available() || *m_phase != CompressionPhase::idle || items.empty()) return;
    const auto access = checkAccess();
    m_fullDiskAccess.set(access);
    std::vector<CompressionFolder> folders;
    folders.reserve(items.size());
    for (const auto& item : items) folders.push_back(item.folder);
    // The random id ties a later compress() call to this very review.
    m_review.set(CompressionReview{Uuid::random(), items, openApps(folders), access});
}

std::vector<std::string> CompressionModel::runningAppPaths(Workspace& workspace) {
    return workspace.runningApplicationPaths();
}

std::vector<CompressionFolder> CompressionModel::openApps(const std::vector<CompressionFolder>& folders) const {
    const auto running = m_openAppPaths();
    std::vector<CompressionFolder> open;
    for (const auto& folder : folders) {
        if (folder.kind != CompressionLocationKind::applications) continue;
        // The trailing slash keeps a folder from matching a longer name: a program in
        // "/Apps/Foobar/" is not inside "/Apps/Foo".
        const std::string inside = folder.path + "/";
        const bool isOpen = std::any_of(running.begin(), running.end(), [&](const std::string& path) {
            return path == folder.path || path.starts_with(inside);
        });
        if (isOpen) open.push_back(folder);
    }
    return open;
}

std::vector<std::vector<CompressionFolder>> CompressionModel::batches(const std::vector<CompressionFolder>& folders) {
    std::vector<std::vector<CompressionFolder>> out;
    for (const auto& folder : folders) {
        // Folders A, B, app C and D give three batches: A and B together, C alone, D alone. D
        // cannot join A and B because only the last batch is considered, which keeps the original
        // order. An app alone can be checked for being open just before its turn.
        const bool joins = folder.kind != CompressionLocationKind::applications && !out.empty() &&
                           !out.back().empty() && out.back().front().kind != CompressionLocationKind::applications;
        if (joins)
            out.back().push_back(folder);
        else
            out.push_back({folder});
    }
    return out;
}

void CompressionModel::stop() {
    if (m_cancellation) m_cancellation->cancel();
}

void CompressionModel::compress(const CompressionReview& review, const std::vector<std::string>& exclusions) {
    if (!available() || *m_phase != CompressionPhase::idle) return;
    // A review that was closed or replaced in the meantime has another id or none, and the call
    // does nothing.
    if (!*m_review || (*m_review)->id != review.id) return;
    // The page may hand in the shown review itself, which the next line ends.
    const std::vector<CompressionEstimateItem> items = review.items;
    m_review.set(std::nullopt);
    std::vector<CompressionFolder> folders;
    for (const auto& item : items) folders.push_back(item.folder);
    // Asked anew, because an app may have been opened or quit since the review was made.
    const auto open = openApps(folders);
    std::vector<CompressionFolder> chosen;
    for (const auto& folder : folders) {
        const bool isOpen =
            std::any_of(open.begin(), open.end(), [&](const CompressionFolder& o) { return o.path == folder.path; });
        if (!isOpen) chosen.push_back(folder);
    }
    std::vector<std::string> names;
    for (const auto& folder : open) names.push_back(folder.name);
    // If every chosen app is open, the run has no batches and goes straight to a receipt that only
    // names them.
    run(CompressionAction::compress, std::move(chosen), std::move(names), exclusions);
}

void CompressionModel::uncompress(const CompressionFolder& folder, const std::vector<std::string>& exclusions) {
    if (!available() || *m_phase != CompressionPhase::idle) return;
    if (!openApps({folder}).empty()) {
        m_error.set("Quit " + folder.name + " first, then uncompress it.");
        return;
    }
    run(CompressionAction::uncompress, {folder}, {}, exclusions);
}

void CompressionModel::run(CompressionAction action, std::vector<CompressionFolder> folders,
                           std::vector<std::string> openApps, std::vector<std::string> exclusions) {
    auto r = std::make_shared<Run>();
    r->generation = ++m_generation;
    r->flag = std::make_shared<DiskScanCancellation>();
    m_cancellation = r->flag;
    m_phase.set(action == CompressionAction::compress ? CompressionPhase::compressing : CompressionPhase::uncompressing);
    std::vector<CompressionRunItem> zero;
    for (const auto& folder : folders) {
        CompressionRunItem item;
        item.folder = folder;
        zero.push_back(std::move(item));
    }
    setRunning(std::move(zero));
    m_latestResult.set(std::nullopt);
    m_error.set(std::nullopt);

    r->action = action;
    // Must come before the list is moved into the run on the next line.
    r->batches = batches(folders);
    r->folders = std::move(folders);
    r->openApps = std::move(openApps);
    r->exclusions = std::move(exclusions);
    // The first folder stands for the whole run: its path is the one given to the free-space
    // calls.
    if (!r->folders.empty() &&
        m_environment.store->compressionSupport(r->folders.front().path) == CompressionSupport::fileSystem)
        r->measuredVolume = r->folders.front().path;
    // The paths are stored before the first batch, so a run cut short at any later point leaves
    // them for the next start to clean up. An empty list may be stored too, which restore()
    // ignores.
    auto begin = [self = shared_from_this(), r] {
        if (self->m_defaults) {
            std::vector<std::string> paths;
            for (const auto& folder : r->folders) paths.push_back(folder.path);
            self->m_defaults->setStringArray(std::string(CompressionDefaultsKey::inProgress), std::move(paths));
        }
        self->nextBatch(r);
    };
    // No file changes before the start-up clean-up has ended.
    if (m_leftoverCleanup && !m_leftoverCleanup->finished)
        m_leftoverCleanup->waiting.push_back(std::move(begin));
    else
        m_executor->post(std::move(begin));
}

void CompressionModel::nextBatch(std::shared_ptr<Run> r) {
    while (r->nextBatch < r->batches.size()) {
        const auto& batch = r->batches[r->nextBatch++];
        // Once stopped, the remaining batches go to the writer untested.
        const bool skipped = batch.front().kind == CompressionLocationKind::applications && !r->flag->isCancelled() &&
                             !openApps(batch).empty();
        if (skipped) {
            // Added to the apps left out at the start, so the receipt names both groups.
            for (const auto& folder : batch) r->openApps.push_back(folder.name);
            continue;
        }
        // Only one batch is out at a time. Its completion calls nextBatch() again, and this call
        // returns without waiting. The batch is copied into the task, so the worker does not read
        // the run's own lists.
        offMainThread<Batch>(
            m_tasks, m_executor,
            [action = r->action, batch, exclusions = r->exclusions, before = m_launchedAt, flag = r->flag,
             environment = m_environment, executor = m_executor, weak = weak_from_this(), g = r->generation,
             volume = r->measuredVolume, first = !std::exchange(r->batchStarted, true)] {
                Batch done;
                if (!volume.empty() && first) done.freeBefore = committedFreeSpace(*environment.store, volume);
                const CompressionWriter::Options options;
                done.items = CompressionWriter::run(
                    action, batch, exclusions, before, *flag, options,
                    [&](const CompressionRunItem& item) {
                        executor->post([weak, item, g] {
                            if (auto model = weak.lock()) model->recordRun(item, g);
                        });
                    },
                    environment);
                if (!volume.empty()) done.freeAfter = committedFreeSpace(*environment.store, volume);
                return done;
            },
            [self = shared_from_this(), r](Batch done) {
                r->results.insert(r->results.end(), std::make_move_iterator(done.items.begin()),
                                  std::make_move_iterator(done.items.end()));
                if (done.freeBefore) r->freeBefore = done.freeBefore;
                r->freeAfter = done.freeAfter;
                self->nextBatch(r);
            });
        return;
    }
    // Reached when no batch is left, including when the remaining ones were all skipped.
    finishRun(std::move(r));
}

void CompressionModel::finishRun(std::shared_ptr<Run> r) {
    if (r->generation != m_generation) return;
    if (m_defaults) m_defaults->remove(std::string(CompressionDefaultsKey::inProgress));
    // Replaces the zero items shown since the start with the real results, so folders skipped as
    // open disappear from the list. The results are copied because the receipt below still needs
    // them.
    setRunning(r->results);
    m_keptCopies.modify([&](auto& copies) {
        for (const auto& result : r->results) copies.insert(copies.end(), result.keptCopies.begin(), result.keptCopies.end());
    });

    CompressionReceipt receipt;
    receipt.id = Uuid::random();
    receipt.date = m_clock->now();
    receipt.action = r->action;
    receipt.stopped = r->flag->isCancelled();
    for (const auto& result : r->results) {
        receipt.folders.push_back({.name = result.folder.name,
                                   .path = result.folder.path,
                                   .kind = std::string(json::rawValue(result.folder.kind)),
                                   .changedFiles = result.changedFiles,
                                   .bytesBefore = result.bytesBefore,
                                   .bytesAfter = result.bytesAfter,
                                   .failureCount = result.failureCount,
                                   .firstFailure = result.firstFailure,
                                   .needsAppManagement = result.needsAppManagement,
                                   .finished = result.finished});
        // One folder that ran out of space marks the whole receipt, and remember() then keeps the
        // entries of an uncompress run.
        receipt.outOfSpace = receipt.outOfSpace || result.outOfSpace;
        if (result.estimatedSizes) receipt.sizesEstimated = true;
    }
    // Free space of 100 before and 130 after gives 30 freed. The figure covers the whole volume,
    // so writes by other programs count too and can make it negative.
    if (r->freeBefore && r->freeAfter) receipt.freedBytes = saturatingSubtract(*r->freeAfter, *r->freeBefore);
    receipt.openApps = r->openApps;
    remember(receipt);
    m_fullDiskAccess.set(checkAccess());
    m_latestResult.set(receipt);

    std::vector<CompressionFolder> changed;
    for (const auto& result : r->results) {
        if (result.changedFiles > 0) changed.push_back(result.folder);
    }
    // Without changed files or an estimate there is nothing to measure again. Otherwise the phase
    // stays busy until the new figures are in, which keeps another run or estimate from starting.
    if (changed.empty() || !*m_estimate) {
        m_phase.set(CompressionPhase::idle);
        return;
    }
    offMainThread<std::vector<CompressionEstimateItem>>(
        m_tasks, m_executor,
        [changed = std::move(changed), exclusions = r->exclusions, environment = m_environment] {
            // A flag of its own, because the run's flag may already be set by stop(), and the
            // folders that did change need new figures even then.
            const DiskScanCancellation never;
            return CompressionEstimator::measure(changed, exclusions, never, {}, environment);
        },
        [self = shared_from_this(), g = r->generation](std::vector<CompressionEstimateItem> measured) {
            if (self->m_generation != g) return;
            if (*self->m_estimate) {
                self->m_estimate.modify([&](auto& estimate) {
                    for (auto& item : measured) {
                        auto it = self->m_estimateIndex.find(item.folder.path);
                        // Changed folders that the estimate does not list are left out rather than
                        // added.
                        if (it != self->m_estimateIndex.end()) estimate->items[it->second] = std::move(item);
                    }
                });
            }
            // A total is only refreshed, never introduced: after a stopped estimate it stays
            // absent.
            if (*self->m_completedSavings) {
                self->m_completedSavings.set(*self->m_estimate ? std::optional((*self->m_estimate)->savedBytes())
                                                               : std::nullopt);
            }
            self->saveEstimate();
            self->m_phase.set(CompressionPhase::idle);
        });
}

void CompressionModel::recordRun(const CompressionRunItem& item, int generation) {
    if (generation != m_generation) return;
    if (*m_phase != CompressionPhase::compressing && *m_phase != CompressionPhase::uncompressing) return;
    auto it = m_runningIndex.find(item.folder.path);
    if (it == m_runningIndex.end()) return;
    m_running.modify([&](auto& running) { running[it->second] = item; });
}

void CompressionModel::remember(const CompressionReceipt& receipt) {
    m_receipts.modify([&](auto& receipts) {
        // Newest first, so cutting the list to its limit drops the oldest receipts.
        receipts.insert(receipts.begin(), receipt);
        if (receipts.size() > kCompressionReceiptLimit) receipts.resize(kCompressionReceiptLimit);
    });
    m_compressedFolders.modify([&](auto& compressed) {
        for (const auto& folder : receipt.folders) {
            if (folder.changedFiles <= 0) continue;
            auto it = compressed.find(folder.path);
            if (receipt.action == CompressionAction::uncompress) {
                // The entry goes only after a complete uncompress with room to spare. After a
                // partial one the folder still counts as compressed, with its earlier figures.
                if (folder.finished && !receipt.outOfSpace && it != compressed.end()) compressed.erase(it);
                continue;
            }
            if (it == compressed.end()) {
                compressed.emplace(folder.path, folder);
                continue;
            }
            // Counts and sizes add up over the runs, while the name, failures and finished mark
            // come from the latest. A run of 10 files from 100 to 60 bytes, then one of 2 files
            // from 20 to 15, gives 12 files from 120 to 75.
            CompressionReceipt::Folder merged = folder;
            merged.changedFiles = saturatingAdd(folder.changedFiles, it->second.changedFiles);
            merged.bytesBefore = saturatingAdd(folder.bytesBefore, it->second.bytesBefore);
            merged.bytesAfter = saturatingAdd(folder.bytesAfter, it->second.bytesAfter);
            it->second = std::move(merged);
        }
    });
    if (!m_defaults) return;
    // The two values are encoded and stored separately, so a failure to encode one does not keep
    // the other from being saved.
    if (auto data = encoded(*m_receipts))
        m_defaults->setData(std::string(CompressionDefaultsKey::receipts), std::move(*data));
    if (auto data = encoded(*m_compressedFolders))
        m_defaults->setData(std::string(CompressionDefaultsKey::compressedFolders), std::move(*data));
}

}  // namespace dravik
