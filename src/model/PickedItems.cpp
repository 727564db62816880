// Items picked on the storage map or named by an agent: checked, added at
// once, measured on the scanner's queue and written into the saved scan.

#include "model/PickedItems.h"

#include <algorithm>
#include <future>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Turns a path into a cleanup candidate of the shown scan results by two routes. A pick on the map
// publishes a provisional candidate at once and swaps in the measured one later; an agent's
// request publishes nothing until the measurement is back. Both routes ask canPickForCleanup
// before queueing work, note the snapshot's id and compare it on return, so a result does not land
// in another scan. The session's measuringPickIDs marks provisional candidates, and
// withoutProvisionalPicks uses it to keep them out of the saved scan.
constexpr const char* kAgentRefused =
    "Dravik can't move this: it's protected, part of the system, in the Trash or outside your files.";
constexpr const char* kAgentResultsChanged = "The cleanup results changed while Dravik measured this item.";

}  // namespace

PickedItems::PickedItems(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                         ScanLifecycle& scan, CleanupSelection& selection, ModelNavigation& navigation,
                         ModelActivity& activity)
    : m_env(environment),
      m_volume(volume),
      m_selected(selected),
      m_scan(scan),
      m_selection(selection),
      m_navigation(navigation),
      m_activity(activity),
      m_steps(environment.mainExecutor, environment.tasks) {}

// The waiting step calls wait() and nobody calls get(), so an exception kept in the future would
// not reach `then`. Work that can fail therefore has to catch inside itself and hand the failure
// over in a shared variable, as both callers below do.
void PickedItems::onScannerQueue(std::function<void()> work, std::function<void()> then) {
    // The task only waits, so that the model's group sees the work until its result is posted.
    std::shared_future<void> finished = m_env.scannerQueue->submit(std::move(work)).share();
    m_steps.run([finished] { finished.wait(); }, std::move(then));
}

// Sets the mark without looking for an earlier one: the caller asks isMeasuring first, because the
// first of two runs to finish would clear the mark for both.
void PickedItems::measure(const std::string& path, std::function<void()> work, std::function<void()> then) {
    m_pickingPaths.insert(path);
    onScannerQueue(std::move(work), [this, path, then = std::move(then)] {
        // Unmarked before `then` runs, so that `then` already sees the path as free and may start
        // a new measuring.
        m_pickingPaths.erase(path);
        then();
    });
}

// A candidate that carries a selection does not stand for its path, even when the path is equal.
bool PickedItems::candidateStandsFor(const ScanCandidate& candidate, const std::string& path) const {
    return candidate.path == path && !candidate.selection;
}

// Unlike cleanupCandidate, this also finds candidates that cannot be selected, so an agent's path
// already in the results gets no second entry.
std::optional<ScanCandidate> PickedItems::existingCandidate(const std::string& path) const {
    for (const ScanCandidate& candidate : m_scan.snapshot()->candidates)
        if (candidateStandsFor(candidate, path)) return candidate;
    return std::nullopt;
}

// Filters a copy, so the shown results keep their provisional rows. With picks A and B under way,
// A's completion first takes its id out of measuringPickIDs; the saved scan then holds A with its
// measured size and still leaves out B.
ScanSnapshot PickedItems::withoutProvisionalPicks() const {
    ScanSnapshot saved = m_scan.snapshot().value();
    const std::set<Uuid>& measuring = m_volume.session().measuringPickIDs.value();
    std::erase_if(saved.candidates, [&](const ScanCandidate& c) { return measuring.count(c.id) > 0; });
    return saved;
}

std::optional<ScanCandidate> PickedItems::cleanupCandidate(const std::string& path) const {
    for (const ScanCandidate& candidate : m_scan.snapshot()->candidates)
        if (candidate.isSelectable() && candidateStandsFor(candidate, path)) return candidate;
    return std::nullopt;
}

std::string PickedItems::agentRefusal(const std::string& path) const {
    if (m_volume.planner() && m_volume.planner()->policy().holdsOwnFiles(path))
        return "Protected: " + std::string(SafePathPolicy::kOwnFilesReason);
    return kAgentRefused;
}

bool PickedItems::canPickForCleanup(const std::string& path) const {
    // Questions about the model's state come first and those that touch the disk last. The order
    // also guards the later lines: the planner is tested before its policy is used, and
    // path.empty() before path.front().
    if (!m_scan.hasUsableResults() || m_activity.isScanning().value() || !m_activity.cleanupIsIdle() ||
        m_volume.session().activePlan.value())
        return false;
    const StorageVolume& volume = m_volume.selectedVolume().value();
    if (!volume.isWritable || !m_volume.planner() || path.empty() || path.front() != '/') return false;
    const std::optional<std::string>& scanVolume = m_scan.snapshot()->volumeID;
    // A snapshot without a volume id counts as one of the startup disk, so it allows picks only
    // while that disk is selected.
    if (scanVolume ? *scanVolume != volume.id : !volume.isStartup) return false;
    const std::string standardized = PathRules::standardize(path);
    const SafePathPolicy& policy = m_volume.planner()->policy();
    // Refuses the Trash folders themselves as well as what lies in them; both sides are
    // standardized so that the comparison sees one spelling.
    for (const std::string& trash : policy.baseURLs(ScanCategory::trash))
        if (PathRules::isSameOrDescendant(standardized, PathRules::standardize(trash))) return false;
    if (!policy.contains(standardized, ScanCategory::largeFiles)) return false;
    // The disk's answer holds only for this moment, which is why agentCandidate asks the whole
    // question again after measuring.
    return isAccessible(standardized, {.write = true}) && isDeletableFile(standardized);
}

void PickedItems::pickForCleanup(const std::string& path) {
    if (!canPickForCleanup(path) || !m_volume.scanner() || isMeasuring(path)) return;
    // A selectable candidate for the path is only selected; measuring it again would add a
    // duplicate.
    if (auto existing = cleanupCandidate(path)) {
        m_selection.setInCleanup({*existing}, true);
        return;
    }
    const std::string standardized = PathRules::standardize(path);
    ScanCandidate provisional;
    provisional.id = Uuid::random();
    provisional.category = ScanCategory::largeFiles;
    provisional.displayName = std::string(PathRules::lastComponent(standardized));
    const std::string& home = m_env.startupHomeURL;
    // With home "/Users/me", "/Users/me/Movies/a.mov" becomes "~/Movies/a.mov".
    // "/Users/meadow/a.mov" shares the prefix but has no slash after it, so it shows just "a.mov".
    // The size comparison comes first because it keeps the index home.size() inside the string.
    provisional.redactedPath = standardized.size() > home.size() && standardized.compare(0, home.size(), home) == 0 &&
                                       standardized[home.size()] == '/'
                                   ? "~" + standardized.substr(home.size())
                                   : provisional.displayName;
    provisional.path = standardized;
    // The map may have no root or no node for this path; the size then keeps its default until the
    // measurement arrives.
    if (const DiskMapNode* root = m_env.diskMapSession->root())
        if (const DiskMapNode* node = root->node(standardized)) provisional.size = node->size;
    provisional.itemCount = 1;
    provisional.safety = SafetyLevel::review;
    provisional.recovery = RecoveryMethod::trash;
    provisional.reason = "You added this yourself.";
    provisional.impact = "Moves all of it to Trash as one item. You can put it back from History.";
    provisional.evidence = {{"Picked", "By you, on the storage map"}};
    provisional.state = CandidateState::available;
    const Uuid snapshotID = m_scan.snapshot()->id;

    m_pickingPaths.insert(path);
    // The id is marked before the candidate is published, so whoever reacts to the new list
    // already finds it among those being measured.
    m_volume.session().measuringPickIDs.modify([&](std::set<Uuid>& ids) { ids.insert(provisional.id); });
    std::vector<ScanCandidate> candidates = m_scan.snapshot()->candidates;
    candidates.push_back(provisional);
    m_scan.publishCandidates(std::move(candidates));
    m_selected.change({provisional.id}, true);
    m_navigation.setNotice(CleanupSelection::cleanupNotice({provisional.displayName}, true));

    // Both results are shared by the two lambdas: the queue writes them, and the main thread reads
    // them after the wait has ended.
    auto measured = std::make_shared<std::optional<ScanCandidate>>();
    auto failure = std::make_shared<std::exception_ptr>();
    onScannerQueue(
        [scanner = m_volume.scanner(), standardized, measured, failure] {
            try {
                *measured = scanner->pickedCandidate(standardized);
            } catch (const std::exception&) {
                *failure = std::current_exception();
            }
        },
        [this, path, provisional, snapshotID, measured, failure] {
            // Both marks go before any early return, so no outcome leaves the path blocked. The id
            // must also be gone before withoutProvisionalPicks runs below, or the finished item
            // would be left out of the save.
            m_pickingPaths.erase(path);
            m_volume.session().measuringPickIDs.modify([&](std::set<Uuid>& ids) { ids.erase(provisional.id); });
            const bool sameResults = m_scan.snapshot()->id == snapshotID;
            std::vector<ScanCandidate> candidates = m_scan.snapshot()->candidates;
            auto at = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const ScanCandidate& c) { return c.id == provisional.id; });
            if (*measured) {
                if (!sameResults || at == candidates.end()) return;
                *at = **measured;
                // The measured candidate takes over the provisional id, because the selection
                // refers to the row by that id.
                at->id = provisional.id;
                m_scan.publishCandidates(std::move(candidates));
                m_scan.saveSnapshotQuietly(withoutProvisionalPicks());
                return;
            }
            if (sameResults && at != candidates.end()) {
                candidates.erase(at);
                m_scan.publishCandidates(std::move(candidates));
            }
            // Deselected and reported even when the results have changed meanwhile; only the
            // removal of the row depends on finding it.
            m_selected.remove(provisional.id);
            std::string description = kUnknownFailureDescription;
            if (*failure) try {
                    std::rethrow_exception(*failure);
                } catch (const std::exception& error) {
                    description = localizedDescription(error);
                }
            m_navigation.setErrorMessage("Dravik could not add " + provisional.displayName + " to cleanup. " +
                                         description);
        });
}

void PickedItems::agentCandidate(const std::string& path, const std::string& reason, AgentCandidateDone done) {
    // The answer always reaches the agent, also when the model is gone by then.
    auto deliver = [this](AgentCandidateDone done, std::optional<ScanCandidate> candidate, std::exception_ptr error) {
        // The posted lambda holds the answer and `done` but not `this`, so it does not need the
        // model when it runs.
        m_env.mainExecutor->post(
            [done = std::move(done), candidate = std::move(candidate), error] { done(candidate, error); });
    };
    // Looked up before canPickForCleanup, so a known path is answered even while a scan or cleanup
    // would forbid a new pick.
    if (auto candidate = existingCandidate(path)) return deliver(std::move(done), std::move(candidate), nullptr);
    if (!canPickForCleanup(path) || !m_volume.scanner())
        return deliver(std::move(done), std::nullopt,
                       std::make_exception_ptr(TessikError::unavailable(agentRefusal(path))));

    const Uuid snapshotID = m_scan.snapshot()->id;
    auto measured = std::make_shared<std::optional<ScanCandidate>>();
    auto failure = std::make_shared<std::exception_ptr>();
    onScannerQueue(
        [scanner = m_volume.scanner(), path, reason, measured, failure] {
            try {
                *measured = scanner->pickedCandidate(path, std::nullopt, reason);
            } catch (const std::exception&) {
                *failure = std::current_exception();
            }
        },
        [this, path, snapshotID, measured, failure, done] {
            if (!*measured)
                return done(std::nullopt, *failure ? *failure
                                                   : std::make_exception_ptr(
                                                         TessikError::unavailable(kUnknownFailureDescription)));
            // During the measuring a new scan may have replaced the results, a cleanup may have
            // started or the item may have become undeletable.
            if (m_scan.snapshot()->id != snapshotID || !canPickForCleanup(path))
                return done(std::nullopt, std::make_exception_ptr(TessikError::unavailable(kAgentResultsChanged)));
            // A pick or another request may have added the path during the measuring; that
            // candidate is the answer then.
            if (auto candidate = existingCandidate(path)) return done(std::move(candidate), nullptr);
            std::vector<ScanCandidate> candidates = m_scan.snapshot()->candidates;
            candidates.push_back(**measured);
            // Published before saving, since withoutProvisionalPicks reads the current snapshot.
            m_scan.publishCandidates(std::move(candidates));
            m_scan.saveSnapshotQuietly(withoutProvisionalPicks());
            done(*measured, nullptr);
        });
}

}  // namespace dravik
