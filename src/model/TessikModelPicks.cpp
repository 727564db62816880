// Items picked on the storage map or named by an agent: checked, added at
// once, measured on the scanner's queue and written into the saved scan.
#include <future>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "model/TessikModel.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Adds single items to the scan results outside a full scan, either picked by the person or asked
// for by an agent. A person's pick appears at once as a provisional, selected row and is replaced
// when the scanner has measured it; an agent's item is added only after measuring and is not
// selected here. Both share canPickForCleanup as the gate, onScannerQueue for the measuring and
// saveSnapshotQuietly for the file. The snapshot ID noted at the start tells whether the results
// were replaced while the scanner worked.
constexpr const char* kAgentRefused =
    "Dravik can't move this: it's protected, part of the system, in the Trash or outside your files.";
constexpr const char* kAgentResultsChanged = "The cleanup results changed while Dravik measured this item.";

}  // namespace

// Runs `work` on the scanner's queue, then `then` on the main executor if the model still exists.
// The wait does not rethrow, so `then` runs even if `work` threw; `work` has to record its own
// failure for `then` to see.
void TessikModel::onScannerQueue(std::function<void()> work, std::function<void(TessikModel&)> then) {
    // The task only waits, so that the model's group sees the work until its result is posted.
    std::shared_future<void> finished = m_scannerQueue->submit(std::move(work)).share();
    m_tasks.launch([weak = weak_from_this(), executor = m_mainExecutor, finished, then = std::move(then)](std::stop_token) {
        finished.wait();
        executor->post([weak, then] {
            if (auto model = weak.lock()) then(*model);
        });
    });
}

// Takes its own copy of the snapshot, so later changes to the published results do not affect this
// save. A snapshot without a volume ID is filed under m_scanVolumeID.
void TessikModel::saveSnapshotQuietly(const ScanSnapshot& snapshot) {
    const std::string volumeID = snapshot.volumeID.value_or(m_scanVolumeID);
    std::shared_future<void> saved =
        m_snapshotQueue
            ->submit([store = m_snapshotStore, snapshot, volumeID] {
                try {
                    store->save(snapshot, volumeID);
                } catch (const std::system_error&) {
                    // The published results keep the change; the next save writes it.
                }
            })
            .share();
    // Only waits, so that the model's task group covers the save until it is done.
    m_tasks.launch([saved](std::stop_token) { saved.wait(); });
}

void TessikModel::publishCandidates(std::vector<ScanCandidate> candidates) {
    m_snapshot.modify([&](ScanSnapshot& results) { results.candidates = std::move(candidates); });
}

bool TessikModel::candidateStandsFor(const ScanCandidate& candidate, const std::string& path) const {
    return candidate.path == path && !candidate.selection;
}

// Returns how many items changed, not how many were passed. Selecting three, of which one is not
// selectable and one is already selected, puts one name in `changing`, and 1 is returned if
// setSelection reports a change.
int TessikModel::setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) {
    std::vector<ScanCandidate> selectable;
    std::vector<std::string> changing;
    for (const ScanCandidate& candidate : candidates) {
        if (!candidate.isSelectable()) continue;
        selectable.push_back(candidate);
        // Compared before setSelection runs; afterwards the old state could no longer be told.
        if ((m_selectedCandidateIDs.value().count(candidate.id) > 0) != selected) changing.push_back(candidate.displayName);
    }
    if (setSelection(selectable, selected) == 0) return 0;
    m_notice.set(cleanupNotice(changing, selected));
    return static_cast<int>(changing.size());
}

std::optional<ScanCandidate> TessikModel::cleanupCandidate(const std::string& path) const {
    for (const ScanCandidate& candidate : m_snapshot.value().candidates)
        if (candidate.isSelectable() && candidateStandsFor(candidate, path)) return candidate;
    return std::nullopt;
}

// Needs usable results, no scan, cleanup or open plan, a writable volume and an absolute path. It
// reads the file system at the time of the call, so the answer can change; agentCandidate asks
// again after measuring.
bool TessikModel::canPickForCleanup(const std::string& path) const {
    if (!hasUsableResults() || m_isScanning.value() || m_cleanupActivity.value() != CleanupActivity::idle ||
        m_activePlan.value())
        return false;
    const StorageVolume& volume = m_selectedVolume.value();
    if (!volume.isWritable || !m_services.planner || path.empty() || path.front() != '/') return false;
    const std::optional<std::string>& scanVolume = m_snapshot.value().volumeID;
    // The results must belong to the selected volume. Results without a volume ID count as the
    // startup volume's.
    if (scanVolume ? *scanVolume != volume.id : !volume.isStartup) return false;
    const std::string standardized = PathRules::standardize(path);
    const SafePathPolicy& policy = m_services.planner->policy();
    // Refuses the Trash folders themselves as well as everything inside them.
    for (const std::string& trash : policy.baseURLs(ScanCategory::trash))
        if (PathRules::isSameOrDescendant(standardized, PathRules::standardize(trash))) return false;
    // Checked as largeFiles because that is the category pickForCleanup gives the item.
    if (!policy.contains(standardized, ScanCategory::largeFiles)) return false;
    return isAccessible(standardized, {.write = true}) && isDeletableFile(standardized);
}

// An item already in the results is just selected. Otherwise a provisional row goes in first and
// the scanner's measurement follows; a path still being measured is not started twice.
void TessikModel::pickForCleanup(const std::string& path) {
    if (!canPickForCleanup(path) || !m_services.scanner || m_pickingPaths.count(path) > 0) return;
    if (auto existing = cleanupCandidate(path)) {
        setInCleanup({*existing}, true);
        return;
    }
    const std::string standardized = PathRules::standardize(path);
    ScanCandidate provisional;
    provisional.id = Uuid::random();
    provisional.category = ScanCategory::largeFiles;
    provisional.displayName = std::string(PathRules::lastComponent(standardized));
    const std::string& home = m_startupHomeURL;
    // With home /home/ana, /home/ana/big.iso becomes ~/big.iso. The check for the slash keeps
    // /home/anabel/big.iso from matching; that path shows only its name, big.iso.
    provisional.redactedPath = standardized.size() > home.size() && standardized.compare(0, home.size(), home) == 0 &&
                                       standardized[home.size()] == '/'
                                   ? "~" + standardized.substr(home.size())
                                   : provisional.displayName;
    provisional.path = standardized;
    // The map's size stands in until the measurement arrives. Without a map or a matching node the
    // size keeps its default.
    if (const DiskMapNode* root = m_diskMapSession->root())
        if (const DiskMapNode* node = root->node(standardized)) provisional.size = node->size;
    provisional.itemCount = 1;
    provisional.safety = SafetyLevel::review;
    provisional.recovery = RecoveryMethod::trash;
    provisional.reason = "You added this yourself.";
    provisional.impact = "Moves all of it to Trash as one item. You can put it back from History.";
    provisional.evidence = {{"Picked", "By you, on the storage map"}};
    provisional.state = CandidateState::available;
    const Uuid snapshotID = m_snapshot.value().id;

    // m_pickingPaths blocks a second pick of the same path, while m_measuringPickIDs keeps the
    // unmeasured row out of saved snapshots. Both entries are removed when the measurement
    // returns.
    m_pickingPaths.insert(path);
    m_measuringPickIDs.modify([&](std::set<Uuid>& ids) { ids.insert(provisional.id); });
    std::vector<ScanCandidate> candidates = m_snapshot.value().candidates;
    candidates.push_back(provisional);
    publishCandidates(std::move(candidates));
    m_selectedCandidateIDs.modify([&](std::set<Uuid>& ids) { ids.insert(provisional.id); });
    m_notice.set(cleanupNotice({provisional.displayName}, true));

    // Shared between the two steps: the scanner's queue fills one of them, and the main executor
    // reads them only after that work has finished.
    auto measured = std::make_shared<std::optional<ScanCandidate>>();
    auto failure = std::make_shared<std::exception_ptr>();
    onScannerQueue(
        [scanner = m_services.scanner, standardized, measured, failure] {
            try {
                *measured = scanner->pickedCandidate(standardized);
            } catch (const std::exception&) {
                *failure = std::current_exception();
            }
        },
        [path, provisional, snapshotID, measured, failure](TessikModel& model) {
            // Done before any early return, so the path can be picked again whatever the outcome.
            model.m_pickingPaths.erase(path);
            model.m_measuringPickIDs.modify([&](std::set<Uuid>& ids) { ids.erase(provisional.id); });
            const bool sameResults = model.m_snapshot.value().id == snapshotID;
            std::vector<ScanCandidate> candidates = model.m_snapshot.value().candidates;
            auto at = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const ScanCandidate& c) { return c.id == provisional.id; });
            if (*measured) {
                // The results were replaced or the row is gone, so the measurement has nowhere to
                // go and is dropped without a message.
                if (!sameResults || at == candidates.end()) return;
                *at = **measured;
                // The row keeps its provisional ID, so a selection made under that ID still points
                // to it.
                at->id = provisional.id;
                model.publishCandidates(std::move(candidates));
                ScanSnapshot saved = model.m_snapshot.value();
                const std::set<Uuid>& measuring = model.m_measuringPickIDs.value();
                // With picks A and B in progress, A finishing saves A but leaves B out; B is
                // written when its own measurement succeeds.
                std::erase_if(saved.candidates, [&](const ScanCandidate& c) { return measuring.count(c.id) > 0; });
                model.saveSnapshotQuietly(saved);
                return;
            }
            if (sameResults && at != candidates.end()) {
                candidates.erase(at);
                model.publishCandidates(std::move(candidates));
            }
            // Runs even when the results were replaced, so the ID of a failed pick does not stay
            // selected.
            model.m_selectedCandidateIDs.modify([&](std::set<Uuid>& ids) { ids.erase(provisional.id); });
            std::string description = kUnknownFailureDescription;
            if (*failure) try {
                    std::rethrow_exception(*failure);
                } catch (const std::exception& error) {
                    description = localizedDescription(error);
                }
            model.m_errorMessage.set("Dravik could not add " + provisional.displayName + " to cleanup. " + description);
        });
}

// Hands `done` either a candidate or an error. An item already listed is returned before the pick
// check, so it is found even while picking is not allowed.
void TessikModel::agentCandidate(const std::string& path, const std::string& reason, AgentCandidateDone done) {
    // Immediate answers are posted to the main executor too, the same route that measured ones
    // take.
    auto deliver = [this](AgentCandidateDone done, std::optional<ScanCandidate> candidate, std::exception_ptr error) {
        m_mainExecutor->post([done = std::move(done), candidate = std::move(candidate), error] { done(candidate, error); });
    };
    // Takes the model as a parameter so that the same lookup can run again after measuring, when
    // the list may have changed.
    auto existing = [path](const TessikModel& model) -> std::optional<ScanCandidate> {
        for (const ScanCandidate& candidate : model.m_snapshot.value().candidates)
            if (model.candidateStandsFor(candidate, path)) return candidate;
        return std::nullopt;
    };
    if (auto candidate = existing(*this)) return deliver(std::move(done), std::move(candidate), nullptr);
    if (!canPickForCleanup(path) || !m_services.scanner)
        return deliver(std::move(done), std::nullopt, std::make_exception_ptr(TessikError::unavailable(kAgentRefused)));

    const Uuid snapshotID = m_snapshot.value().id;
    auto measured = std::make_shared<std::optional<ScanCandidate>>();
    auto failure = std::make_shared<std::exception_ptr>();
    onScannerQueue(
        [scanner = m_services.scanner, path, reason, measured, failure] {
            try {
                *measured = scanner->pickedCandidate(path, std::nullopt, reason);
            } catch (const std::exception&) {
                *failure = std::current_exception();
            }
        },
        [path, snapshotID, measured, failure, existing, done](TessikModel& model) {
            if (!*measured)
                return done(std::nullopt, *failure ? *failure
                                                   : std::make_exception_ptr(TessikError::unavailable(kUnknownFailureDescription)));
            // The measurement counts only for the results it was started on, and only if the path
            // may still be picked.
            if (model.m_snapshot.value().id != snapshotID || !model.canPickForCleanup(path))
                return done(std::nullopt, std::make_exception_ptr(TessikError::unavailable(kAgentResultsChanged)));
            // The same path may have been added during the measuring, for instance by the person;
            // that row is returned instead of adding a second one.
            if (auto candidate = existing(model)) return done(std::move(candidate), nullptr);
            std::vector<ScanCandidate> candidates = model.m_snapshot.value().candidates;
            candidates.push_back(**measured);
            model.publishCandidates(std::move(candidates));
            // Provisional picks still measuring carry the map's size and no identity: never saved.
            ScanSnapshot saved = model.m_snapshot.value();
            const std::set<Uuid>& measuring = model.m_measuringPickIDs.value();
            std::erase_if(saved.candidates, [&](const ScanCandidate& c) { return measuring.count(c.id) > 0; });
            model.saveSnapshotQuietly(saved);
            done(*measured, nullptr);
        });
}

}  // namespace dravik
