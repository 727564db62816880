/*
 * Takes agents' requests out of the mailbox, carries them out on the attached model and writes the
 * results back to the mailbox. drain() claims what is pending and posts each request to
 * dispatch(), which starts a scan, a proposal or a restore. A proposal goes through open(),
 * awaitResults(), gatherSuggestions(), gatherPaths(), addGoal(), buildPlan() and planBuilt(), and
 * its run ends in endOpen(); if the model is busy it first waits in m_queue. Once a review is
 * showing, the model's observers settle the proposal. Later steps carry an id and a weak pointer
 * and look their state up again, since the run, the model or the bridge may be gone by then.
 */
#include "agent/AgentBridge.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "agent/AgentClientName.h"
#include "agent/AgentSavedFiles.h"
#include "agent/AgentSize.h"
#include "agent/AgentBridgeModelAdapter.h"
#include "cleanup/ErrorDescription.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/json/EnumTraits.h"
#include "model/TessikModel.h"
#include "platform/Bundle.h"
#include "platform/DirectoryWatch.h"
#include "platform/PathExistence.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

using State = AgentProposal::State;

// The outcome for a proposal that was already accepted when access went off. A request claimed
// while access is off gets kAccessOff instead.
constexpr const char* kAccessTurnedOff =
    "Agent access was turned off in Dravik, so the review didn't open. Nothing was moved.";

// Drops any fraction of a nanosecond, so 0.25 gives 250000000. `seconds` must not be negative:
// converting a negative double to an unsigned type is undefined.
constexpr std::uint64_t nanoseconds(double seconds) { return static_cast<std::uint64_t>(seconds * 1e9); }

// The result points into `records` and is null when no id matches. It is good only while that
// vector stays unchanged, so copy the record before calling anything that may alter the history.
const CleanupRecord* findRecord(const std::vector<CleanupRecord>& records, const Uuid& id) {
    const auto it = std::find_if(records.begin(), records.end(), [&](const CleanupRecord& r) { return r.id == id; });
    return it == records.end() ? nullptr : &*it;
}

}  // namespace

// One restore request between its steps.
struct AgentBridge::RestoreRun {
    // awaitingReceipt lasts until the receipt is found in the history and the model has begun the
    // restore; restoring lasts until the model is idle again or the deadline passes.
    enum class Phase { awaitingReceipt, restoring };
    AgentRequest request;
    Phase phase = Phase::awaitingReceipt;
    // Set twice: first for the wait for the receipt, then afresh when the restore has started.
    std::uint64_t deadline = 0;  // continuous clock
    // A copy from just before the restore. finishRestore() subtracts its counts from the new
    // record's to learn what this request restored.
    CleanupRecord before;
    // Set when the request names an itemPath: the id of that one item within the receipt.
    std::optional<Uuid> only;
    // m_errorCount just before the model was asked to restore, so that errorRaised() reports only
    // a later error.
    int errorCountAtStart = 0;
    MainThreadAlarm step;
};

// One proposal between the continuations of open().
struct AgentBridge::OpenRun {
    AgentProposal proposal;  // the working copy; update() stores it back
    std::string clientName;
    std::string reason;
    std::vector<std::string> suggestions;
    StorageVolume volume;                 // as the results were first tested
    std::vector<ScanCandidate> included;  // never two with one id
    std::uint64_t scanDeadline = 0;       // continuous clock
    MainThreadAlarm step;

    // A candidate named twice stays in its first place.
    void include(const ScanCandidate& candidate) {
        const bool known = std::any_of(included.begin(), included.end(),
                                       [&](const ScanCandidate& c) { return c.id == candidate.id; });
        if (!known) included.push_back(candidate);
    }
    // `path` is whatever the agent named: gatherSuggestions() passes a suggestion id here,
    // gatherPaths() a path. The entry reaches the mailbox with the next update() of the working
    // copy.
    void skip(std::string path, std::string reason) {
        proposal.skipped.push_back(AgentProposal::Skipped{std::move(path), std::move(reason)});
    }
};

// post() and the alarms use weak_from_this(), which works only for an object owned by a
// shared_ptr, so the bridge is handed out in one. A missing executor or clock throws here instead
// of failing at the first post or alarm; watchRequests may be left empty, as attach() tests it.
std::shared_ptr<AgentBridge> AgentBridge::create(Dependencies dependencies) {
    if (!dependencies.mainExecutor || !dependencies.clock)
        throw std::invalid_argument("AgentBridge: the main executor and the clock are needed");
    return std::shared_ptr<AgentBridge>(new AgentBridge(std::move(dependencies)));
}

// The static pointer is weak, so the bridge lives only as long as a caller holds it, and a call
// after that builds a new one. While one is alive, `mainExecutor` is ignored.
std::shared_ptr<AgentBridge> AgentBridge::shared(const std::shared_ptr<MainExecutor>& mainExecutor) {
    static std::weak_ptr<AgentBridge> instance;
    if (auto bridge = instance.lock()) return bridge;
    AgentMailbox mailbox = AgentMailbox::standard();
    // Read before the mailbox is moved into the dependencies below.
    const std::string requests = mailbox.directory() + "/requests";
    // The clock pointer has an empty owner, so releasing it doesn't delete Clock::system(). The
    // watch captures its own copy of the folder's path, because it is created later, in attach().
    auto bridge = create({
        .mailbox = std::move(mailbox),
        .mainExecutor = mainExecutor,
        .clock = std::shared_ptr<Clock>(std::shared_ptr<void>(), &Clock::system()),
        .watchRequests = [requests](std::function<void()> wake) -> std::shared_ptr<void> {
            return std::make_shared<DirectoryWatch>(requests, std::move(wake));
        },
        .processID = ProcessTable::system().currentProcessID(),
        .bundlePath = currentExecutablePath(),
        .version = Bundle::mainShortVersion(),
        .homeFolder = Paths::home(),
    });
    instance = bridge;
    return bridge;
}

// m_lock is built from m_mailbox, since `d.mailbox` has been moved from by then. Members are
// initialised in the order of their declaration, so m_mailbox must stay declared before m_lock.
AgentBridge::AgentBridge(Dependencies d)
    : m_mailbox(std::move(d.mailbox)),
      m_executor(std::move(d.mainExecutor)),
      m_clock(std::move(d.clock)),
      m_watchRequests(std::move(d.watchRequests)),
      m_processID(d.processID),
      m_bundlePath(std::move(d.bundlePath)),
      m_version(std::move(d.version)),
      m_homeFolder(std::move(d.homeFolder)),
      m_lock(m_mailbox.lockURL()) {}

// Defined here because RestoreRun, OpenRun and the model adapter are complete types at this point,
// which the unique_ptr members need in order to delete them.
AgentBridge::~AgentBridge() = default;

// Hands `job` to the main executor, to be called with the bridge. The job holds only a weak
// pointer: if the bridge has gone before its turn, it is dropped without a trace.
template <class F>
void AgentBridge::post(F&& job) {
    m_executor->post([weak = weak_from_this(), job = std::forward<F>(job)]() mutable {
        if (auto bridge = weak.lock()) job(*bridge);
    });
}

// --- Attaching and owning the mailbox ------------------------------------------

void AgentBridge::attach(const std::shared_ptr<TessikModel>& model) {
    // While an earlier model is live this does nothing. Going on would replace m_modelAdapter and
    // destroy the adapter that the live port still points at.
    if (!model || liveModel()) return;
    m_modelAdapter = std::make_unique<AgentBridgeModelAdapter>(*model);
    // An aliasing pointer: it points at the adapter but shares ownership of the model, so it
    // expires together with the model. The adapter itself belongs to m_modelAdapter.
    attach(std::shared_ptr<AgentBridgePort>(model, m_modelAdapter.get()));
}

void AgentBridge::attach(const std::shared_ptr<AgentBridgePort>& model) {
    if (!model || liveModel()) return;
    m_model = model;
    // The result isn't needed here: if the lock can't be had now, drain() tries again each time it
    // runs with a live model.
    ownsMailbox();

    // Created once and kept when another model is attached later. The wake callback touches
    // nothing of the bridge directly; it posts to the executor, so drain() runs there whichever
    // thread the wake came on.
    if (m_watchRequests && !m_requestWatch) {
        m_requestWatch = m_watchRequests([weak = weak_from_this(), executor = m_executor] {
            executor->post([weak] {
                if (auto bridge = weak.lock()) bridge->drain();
            });
        });
    }
    // The poll runs beside the watch, so requests are still found when no watch was supplied.
    schedulePoll();

    // Drops the subscriptions to a former model before the new ones are made.
    m_subscriptions.clear();
    // The handlers are posted with a copy of the value, so they run after the model's change and
    // not inside it. What they read from the model themselves may already be newer than that copy.
    m_subscriptions.push_back(model->activePlan().observe([this](const std::optional<CleanupPlan>& plan) {
        post([plan](AgentBridge& bridge) { bridge.activePlanChanged(plan); });
    }));
    m_subscriptions.push_back(model->history().observe([this](const std::vector<CleanupRecord>& records) {
        post([records](AgentBridge& bridge) { bridge.historyChanged(records); });
    }));
    // The present history goes through the same handler once, so a plan whose record is already
    // there is matched without waiting for another change.
    post([records = model->history().value()](AgentBridge& bridge) { bridge.historyChanged(records); });
    m_subscriptions.push_back(model->cleanupActivity().observe([this](CleanupActivity activity) {
        post([activity](AgentBridge& bridge) { bridge.activityChanged(activity); });
    }));
    // Counted at once and not posted: handleScan() and continueRestore() compare the count right
    // after calling the model, and a posted increment would come too late for them. Clearing the
    // message doesn't count as an error.
    m_subscriptions.push_back(model->errorMessage().observe([this](const std::optional<std::string>& text) {
        if (text) ++m_errorCount;
    }));

    m_firstDrain = MainThreadAlarm::after(m_executor, m_clock, kFirstDrainDelay, [weak = weak_from_this()] {
        if (auto bridge = weak.lock()) bridge->drain();
    });
}

// Each firing arms the next alarm before it drains, so polling goes on even when drain() returns
// early for want of a model or the lock.
void AgentBridge::schedulePoll() {
    m_pollAlarm = MainThreadAlarm::after(m_executor, m_clock, kPollInterval, [weak = weak_from_this()] {
        if (auto bridge = weak.lock()) {
            bridge->schedulePoll();
            bridge->drain();
        }
    });
}

// True once this bridge holds the lock, and cheap to ask again. Tidying the mailbox and writing
// the presence happen only on the call that acquires the lock, so a process that doesn't own the
// mailbox leaves both alone. A failed presence write doesn't give up ownership.
bool AgentBridge::ownsMailbox() {
    if (m_lock.descriptor() >= 0) return true;
    if (!m_lock.acquire()) return false;
    const Date now = m_clock->now();
    m_mailbox.tidy(now);
    try {
        m_mailbox.write(AgentAppPresence{m_processID, m_bundlePath, m_version, now}, m_mailbox.presenceURL());
    } catch (const std::system_error&) {
        // Without "app.json" the MCP side finds no running application and says so.
    }
    return true;
}

void AgentBridge::withdrawPresence() const { m_mailbox.withdrawPresence(m_processID); }

std::size_t AgentBridge::pendingAlarmCount() const {
    std::size_t count = (m_pollAlarm.isPending() ? 1 : 0) + (m_firstDrain.isPending() ? 1 : 0);
    // Alarms that have fired stay in this list until the next change to idle, so each is asked
    // whether it is pending; the size of the list would count too many.
    for (const MainThreadAlarm& alarm : m_historyRereads) count += alarm.isPending() ? 1 : 0;
    for (const auto& [id, run] : m_restores) count += run->step.isPending() ? 1 : 0;
    for (const auto& [id, run] : m_opens) count += run->step.isPending() ? 1 : 0;
    return count;
}

// --- Claiming and dispatching -------------------------------------------------------

void AgentBridge::drain() {
    if (!liveModel()) return;
    if (!ownsMailbox()) return;
    // The queue goes first: a proposal that has been waiting takes the free slot by setting
    // m_current, and a newly claimed one then finds the bridge busy and queues behind it.
    openNext();
    // Read once for the whole batch. Proposals and restores ask again just before they act, since
    // the switch may change while they wait.
    const bool allowed = m_mailbox.agentsAllowed();
    std::vector<AgentRequest> claimed;
    // A request whose claim fails is left out and gets no answer from here.
    for (AgentRequest& request : m_mailbox.pendingRequests(m_clock->now()))
        if (m_mailbox.claim(request.id)) claimed.push_back(std::move(request));
    // Each allowed request gets a turn of its own on the executor, in the order it was claimed;
    // refusals are answered at once.
    for (const AgentRequest& request : claimed) {
        if (allowed)
            post([request](AgentBridge& bridge) { bridge.dispatch(request); });
        else
            answer(request, false, kAccessOff);
    }
}

void AgentBridge::dispatch(const AgentRequest& request) {
    // A model gone before the request's turn: no answer, the agent times out.
    const auto model = liveModel();
    if (!model) return;
    switch (request.kind) {
        case AgentRequest::Kind::scan: handleScan(request, *model); break;
        case AgentRequest::Kind::propose: handlePropose(request, *model); break;
        case AgentRequest::Kind::restore: handleRestore(request, *model); break;
    }
}

void AgentBridge::answer(const AgentRequest& request, bool ok, const std::string& message) const {
    m_mailbox.finish(request, ok, message);
}

// Returns a copy. A plan has an entry in m_proposalByPlan from planBuilt() until its review is
// closed, fails or has its record in the history, so a plan settled since then finds nothing.
std::optional<AgentProposal> AgentBridge::proposal(const Uuid& planID) const {
    const auto entry = m_proposalByPlan->find(planID);
    if (entry == m_proposalByPlan->end()) return std::nullopt;
    const auto found = m_proposals.find(entry->second);
    if (found == m_proposals.end()) return std::nullopt;
    return found->second;
}

// --- Following the model -------------------------------------------------------------

void AgentBridge::activePlanChanged(const std::optional<CleanupPlan>& plan) {
    // Settles the proposals whose plan is no longer the active one. The plan can vanish for three
    // reasons: it was approved (the model is executing), something failed (an error was counted
    // since the review opened), or the person closed it (neither of these).
    const auto model = liveModel();
    if (!model) return;
    // Edited as a copy while the loop walks the original, then set once at the end, so the
    // iteration stays valid and observers see a single change.
    std::map<Uuid, Uuid> byPlan = m_proposalByPlan.value();
    bool changed = false;
    for (const auto& [planID, proposalID] : m_proposalByPlan.value()) {
        if (plan && plan->id == planID) continue;
        const auto found = m_proposals.find(proposalID);
        // A proposal already in the moving state is left for historyChanged() to complete.
        if (found == m_proposals.end() || found->second.state != State::awaitingReview) continue;
        // Frees the review slot. While m_current is set, isBusy() holds the queue back.
        if (m_current == proposalID) m_current.reset();
        AgentProposal proposal = found->second;
        // The entry in byPlan is kept on this path: historyChanged() needs it to match the
        // cleanup's record to the proposal by plan id.
        if (model->cleanupActivity().value() == CleanupActivity::executing) {
            proposal.state = State::moving;
            proposal.message = "The person approved it. Moving items to Trash.";
            proposal.updatedAt = m_clock->now();
            store(proposal);
            continue;
        }
        byPlan.erase(planID);
        changed = true;
        // planBuilt() stored the error count as the review opened. If it stored 3 and the count is
        // now 4 with a message still set, the proposal failed with that message; if the count is
        // still 3, the person closed the review.
        const auto start = m_errorCountAtStart.find(proposalID);
        const std::optional<std::string> error =
            start == m_errorCountAtStart.end() ? std::nullopt : errorRaised(start->second);
        if (error) {
            proposal.state = State::failed;
            proposal.message = *error;
        } else {
            proposal.state = State::declined;
            proposal.message = "The person closed the review. Nothing was moved.";
        }
        proposal.updatedAt = m_clock->now();
        store(proposal);
        m_errorCountAtStart.erase(proposalID);
    }
    if (changed) m_proposalByPlan.set(std::move(byPlan));
    // Without a plan the next proposal may have its turn. With another plan the queue keeps
    // waiting, but the text saying what it waits behind has changed.
    if (!plan)
        openNextSoon();
    else if (!m_queue.empty())
        refreshQueue();
}

// Completes the proposals whose plan now has a record. It may be called again with the same
// records: a matched plan leaves m_proposalByPlan, so it isn't completed a second time.
void AgentBridge::historyChanged(const std::vector<CleanupRecord>& records) {
    std::map<Uuid, Uuid> byPlan = m_proposalByPlan.value();
    bool changed = false;
    for (const auto& [planID, proposalID] : m_proposalByPlan.value()) {
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const CleanupRecord& r) { return r.planID == planID; });
        const auto found = m_proposals.find(proposalID);
        if (record == records.end() || found == m_proposals.end()) continue;
        byPlan.erase(planID);
        changed = true;
        AgentProposal proposal = found->second;
        proposal.complete(*record, m_clock->now());
        store(proposal);
        m_errorCountAtStart.erase(proposalID);
    }
    if (changed) m_proposalByPlan.set(std::move(byPlan));
}

// Only the return to idle matters here: it may free the queue, and the history is read once more
// after a delay to match records not matched so far.
void AgentBridge::activityChanged(CleanupActivity activity) {
    if (activity != CleanupActivity::idle) return;
    openNextSoon();
    // Alarms that have fired are cleared out here; those still pending from an earlier change to
    // idle are kept and run as well.
    std::erase_if(m_historyRereads, [](const MainThreadAlarm& alarm) { return !alarm.isPending(); });
    m_historyRereads.push_back(
        MainThreadAlarm::after(m_executor, m_clock, kHistoryRereadDelay, [weak = weak_from_this()] {
            if (auto bridge = weak.lock())
                if (auto model = bridge->liveModel()) bridge->historyChanged(model->history().value());
        }));
}

// --- The queue -------------------------------------------------------------------------

void AgentBridge::openNext() {
    const auto model = liveModel();
    // Callers needn't test anything first: with no model, an empty queue or a busy model this does
    // nothing, and a later drain, change to idle or closed plan tries again.
    if (!model || m_queue.empty() || isBusy(*model)) return;
    const Uuid id = m_queue.front();
    m_queue.erase(m_queue.begin());
    // Set before open() is posted. Until that job runs, isBusy() already answers true, so no
    // second proposal can take the slot in between.
    m_current = id;
    refreshQueue();
    post([id](AgentBridge& bridge) {
        if (auto model = bridge.liveModel()) bridge.open(id, *model);
    });
}

// Posted, so that the caller finishes its own changes before the queue is looked at.
void AgentBridge::openNextSoon() {
    post([](AgentBridge& bridge) { bridge.openNext(); });
}

// Rewrites position and message of every waiting proposal and saves them, so an agent asking for
// the status reads its present place. Needed after any change to m_queue or to what is ahead of
// it.
void AgentBridge::refreshQueue() {
    const std::string ahead = reviewAhead();
    std::vector<AgentProposal> waiting;
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        const auto found = m_proposals.find(m_queue[i]);
        if (found == m_proposals.end()) continue;
        // The first in the queue (i = 0) waits only for the review ahead: "when that review
        // closes". The third (i = 2) gets position 3, "and 2 earlier proposals" and "when those
        // close".
        const std::string behind =
            i == 0 ? "" : " and " + std::to_string(i) + " earlier proposal" + (i == 1 ? "" : "s");
        const char* when = i == 0 ? "that review closes" : "those close";
        AgentProposal proposal = found->second;
        proposal.queuePosition = static_cast<std::int64_t>(i + 1);
        proposal.waitingBehind = ahead;
        proposal.message = "Queued behind " + ahead + behind + ". It opens by itself when " + when +
                           "; nothing moves until the person approves it.";
        proposal.updatedAt = m_clock->now();
        store(proposal);
        waiting.push_back(std::move(proposal));
    }
    // Published even when nothing waits, which clears the former list.
    m_waiting.set(std::move(waiting));
}

// m_current covers the time in which a proposal is being prepared and the model shows neither a
// plan nor a cleanup. A running scan doesn't count as busy, because awaitResults() can wait for
// it.
bool AgentBridge::isBusy(AgentBridgePort& model) const {
    return m_current.has_value() || model.activePlan()->has_value() ||
           model.cleanupActivity().value() != CleanupActivity::idle || model.maintainIsWorking().value();
}

// `since` is an earlier value of m_errorCount. With since = 2, a count of 2 gives none and a count
// of 3 gives the message the model shows now, which is also none if it has been cleared meanwhile.
std::optional<std::string> AgentBridge::errorRaised(int since) const {
    const auto model = liveModel();
    if (m_errorCount <= since || !model) return std::nullopt;
    return model->errorMessage().value();
}

// The same question measured from the count stored for this proposal. update() removes that count
// once the proposal is settled, so ask before settling it.
std::optional<std::string> AgentBridge::errorDuring(const Uuid& id) const {
    const auto start = m_errorCountAtStart.find(id);
    if (start == m_errorCountAtStart.end()) return std::nullopt;
    return errorRaised(start->second);
}

// The words after "Queued behind". An agent's own review is named first; if there is none, the
// model's state decides, and activity such as a restore ends up in the general last line.
std::string AgentBridge::reviewAhead() const {
    if (m_current) {
        const auto found = m_proposals.find(*m_current);
        if (found != m_proposals.end())
            return AgentClientName::display(found->second.client) + "'s review (\u201c" + found->second.reason +
                   "\u201d)";
    }
    const auto model = liveModel();
    if (!model) return "another review";
    if (model->activePlan()->has_value()) return "a cleanup review the person has open";
    if (model->cleanupActivity().value() == CleanupActivity::executing || model->maintainIsWorking().value())
        return "a cleanup that is moving items now";
    return "Dravik finishing another task";
}

// --- Proposals ---------------------------------------------------------------------------

void AgentBridge::store(const AgentProposal& proposal) {
    m_proposals[proposal.id] = proposal;
    m_mailbox.save(proposal);
}

// Changes the caller's copy and then stores it. For an OpenRun this is what makes the working
// copy's other changes, such as skipped items, visible outside.
void AgentBridge::update(AgentProposal& proposal, State state, std::string message) {
    proposal.state = state;
    proposal.message = std::move(message);
    proposal.updatedAt = m_clock->now();
    store(proposal);
    if (proposal.isSettled()) m_errorCountAtStart.erase(proposal.id);
}

// --- Turning a proposal into a review -------------------------------------------------

namespace {

// Why a candidate of the scan cannot join an agent's review; none when it can.
std::optional<std::string> ineligibility(const ScanCandidate& candidate) {
    // The first obstacle found is the one reported, so a protected item is called protected even
    // if it has also changed since the scan.
    if (candidate.safety == SafetyLevel::protected_) return "Protected: Dravik keeps this out of cleanup.";
    if (candidate.recovery != RecoveryMethod::trash) return "This can't be moved to Trash.";
    if (candidate.state != CandidateState::available)
        return "It changed since the scan, is locked or can't be read. Scan again later.";
    return std::nullopt;
}

std::string describe(const std::exception_ptr& error) {
    // rethrow_exception() must not be given a null pointer, so a missing error gets the general
    // description.
    if (!error) return kUnknownFailureDescription;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return localizedDescription(e);
    }
}

}  // namespace

// The run is held by a unique_ptr, so this pointer survives other runs being added or removed. It
// ends with endOpen() for this id.
AgentBridge::OpenRun* AgentBridge::openRun(const Uuid& id) {
    const auto found = m_opens.find(id);
    return found == m_opens.end() ? nullptr : found->second.get();
}

// Every continuation of open() starts here. On success `model` holds a strong reference that keeps
// the model alive for the whole step; on null the caller must return at once, as the run has
// already ended or never existed.
AgentBridge::OpenRun* AgentBridge::resume(const Uuid& id, std::shared_ptr<AgentBridgePort>& model) {
    OpenRun* run = openRun(id);
    if (!run) return nullptr;
    model = liveModel();
    if (model) return run;
    // The model is gone: the run ends where it stands.
    endOpen(id, std::nullopt);
    return nullptr;
}

// Reached in two ways: straight from handlePropose() with the state preparing, or from the queue
// with the state queued. The second id test keeps one proposal from having two runs.
void AgentBridge::open(const Uuid& id, AgentBridgePort& model) {
    const auto found = m_proposals.find(id);
    if (found == m_proposals.end() || m_opens.count(id)) return;
    auto owned = std::make_unique<OpenRun>();
    OpenRun& run = *owned;
    run.proposal = found->second;
    m_current = id;
    run.clientName = AgentClientName::display(run.proposal.client);
    run.suggestions = run.proposal.requestedSuggestions.value_or(std::vector<std::string>{});
    run.reason = run.proposal.reason;
    // Taken before the run's first call to the model, so errorDuring() can report what went wrong
    // while preparing.
    m_errorCountAtStart[id] = m_errorCount;
    m_opens[id] = std::move(owned);
    // From here every way out goes through endOpen().

    if (run.proposal.state == State::queued) {
        // A queued proposal was tested when it arrived, but disks and the access switch may have
        // changed while it waited, so both are tested again at its turn.
        run.proposal.queuePosition.reset();
        run.proposal.waitingBehind.reset();
        model.refreshVolumes();
        std::vector<std::string> paths;
        for (const std::string& suggestion : run.suggestions) {
            // A suggestion id is a kind, a colon and an absolute path. In "old-build-copies:/a/b"
            // the colon is at 16, and the path starts at 17 with its slash.
            const auto colon = suggestion.find(':');
            if (colon == std::string::npos || colon + 1 >= suggestion.size() || suggestion[colon + 1] != '/') continue;
            paths.push_back(normalizedPath(suggestion.substr(colon + 1)));
        }
        paths.insert(paths.end(), run.proposal.requestedPaths.begin(), run.proposal.requestedPaths.end());
        if (const auto refusal = volumeRefusal(paths, model))
            return endOpen(id, {{State::failed, *refusal + " Nothing was moved."}});
        if (!m_mailbox.agentsAllowed()) return endOpen(id, {{State::failed, kAccessTurnedOff}});
        run.proposal.volumeName = model.selectedVolume()->name;
        update(run.proposal, State::preparing, "Its turn came: preparing the review in Dravik.");
    }
    awaitResults(id);
}

void AgentBridge::awaitResults(const Uuid& id) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    // Kept as a copy, so that continueScanWait() can tell whether the person switched to another
    // disk during the wait.
    run->volume = model->selectedVolume().value();
    // Usable, current results save the scan, and the run goes on in the same turn.
    if (!model->isScanning().value() && model->hasUsableResults() && !model->cleanupResultsNeedRefresh())
        return gatherSuggestions(id);
    update(run->proposal, State::scanning, "Dravik is scanning " + run->volume.name + " before it opens the review.");
    // A scan already running is waited for, never started twice.
    if (!model->isScanning().value() && model->validateSelectedVolumeForRead())
        model->beginScan(ScanPurpose::manual(), true, true);
    // Bounded on the continuous clock: a wall-clock step must not stretch the wait.
    run->scanDeadline = m_clock->continuousNanoseconds() + nanoseconds(kScanWaitLimit);
    // Also called when no scan could be started: the wait then ends at once, and the test of the
    // results reports the error.
    continueScanWait(id);
}

void AgentBridge::continueScanWait(const Uuid& id) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    // Looks again every kScanWaitStep until the scan ends or the deadline passes. A scan that
    // outlasts the deadline isn't stopped; buildPlan() refuses if it is still running by then.
    if (model->isScanning().value() && m_clock->continuousNanoseconds() < run->scanDeadline) {
        run->step = MainThreadAlarm::after(m_executor, m_clock, kScanWaitStep, [weak = weak_from_this(), id] {
            if (auto bridge = weak.lock()) bridge->continueScanWait(id);
        });
        return;
    }
    // The end of the scan alone proves nothing: it may have failed, or the person may be looking
    // at another disk, whose results must not be used for this proposal.
    if (model->selectedVolume()->id != run->volume.id || !model->hasUsableResults() ||
        model->cleanupResultsNeedRefresh())
        return endOpen(id, {{State::failed,
                             errorDuring(id).value_or("Dravik couldn't finish a scan of " + run->volume.name + ".")}});
    gatherSuggestions(id);
}

void AgentBridge::gatherSuggestions(const Uuid& id) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    // A suggestion that can't be used is recorded as skipped and the rest go on. Only buildPlan()
    // decides whether enough is left for a review.
    for (const std::string& suggestion : run->suggestions) {
        const std::vector<ScanCandidate>& candidates = model->snapshot()->candidates;
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const ScanCandidate& c) { return c.suggestionID() == suggestion; });
        if (found == candidates.end()) {
            run->skip(suggestion, "No current suggestion has this id. Call cleanup_suggestions for current ones.");
        } else if (const auto reason = ineligibility(*found)) {
            run->skip(suggestion, *reason);
        } else {
            run->include(*found);
        }
    }
    gatherPaths(id, 0);
}

// Handles the paths from index `from` on. Those the scan knows or that don't exist are settled in
// the loop; any other needs the model's callback, which calls this again with the next index. With
// three paths of which only the second needs the model, the calls are from = 0 and then from = 2.
void AgentBridge::gatherPaths(const Uuid& id, std::size_t from) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    const std::vector<std::string>& paths = run->proposal.requestedPaths;
    for (std::size_t i = from; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::vector<ScanCandidate>& candidates = model->snapshot()->candidates;
        // A build folder's old-copies candidate stands for part of it, not the path.
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const ScanCandidate& c) { return c.path == path && !c.selection; });
        if (found != candidates.end()) {
            if (const auto reason = ineligibility(*found))
                run->skip(path, *reason);
            else
                run->include(*found);
            continue;
        }
        // Paths are absolute by the time a proposal exists; never look one up
        // against the working folder.
        if (!PathRules::isAbsolute(path) || !pathExistsFollowingLinks(path)) {
            run->skip(path, "Not found.");
            continue;
        }
        // The callback owns copies of the id, the index and the path, because the run that holds
        // the originals may have ended when it comes. It looks the run up again before adding to
        // it.
        model->agentCandidate(path, "Suggested by " + run->clientName + ": " + run->reason,
                              [weak = weak_from_this(), id, i, path](std::optional<ScanCandidate> candidate,
                                                                     std::exception_ptr error) {
                                  const auto bridge = weak.lock();
                                  if (!bridge) return;
                                  OpenRun* run = bridge->openRun(id);
                                  if (!run) return;
                                  if (candidate)
                                      run->include(*candidate);
                                  else
                                      run->skip(path, describe(error));
                                  bridge->gatherPaths(id, i + 1);
                              });
        // The remaining paths wait for the callback. Falling through would build the plan without
        // them.
        return;
    }
    addGoal(id);
}

void AgentBridge::addGoal(const Uuid& id) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    // Without an amount to free, the review holds just what the agent named.
    if (const auto goal = run->proposal.requestedFreeUpBytes) {
        // Sizes are added with saturation, so huge values stop at the limit and don't overflow
        // into a negative sum.
        std::int64_t sum = 0;
        for (const ScanCandidate& candidate : run->included) sum = saturatingAdd(sum, candidate.size);
        const bool covered = run->included.empty() ? *goal < 1 : sum >= *goal;
        if (!covered) {
            // Items already included are kept out of the recommendation, and only the remainder is
            // asked for: with a goal of 10 GB and 4 GB included, it looks for another 6 GB among
            // the other items.
            std::set<Uuid> excluded;
            for (const ScanCandidate& candidate : run->included) excluded.insert(candidate.id);
            const ScanSnapshot snapshot = model->snapshot().value();
            const MakeRoomRecommendation recommendation = model->recommend(
                snapshot, saturatingSubtract(*goal, sum), excluded, model->keptCandidatePaths(), m_clock->now());
            for (const Uuid& candidateID : recommendation.safeCandidateIDs) {
                const std::vector<ScanCandidate>& candidates = model->snapshot()->candidates;
                const auto found = std::find_if(candidates.begin(), candidates.end(),
                                                [&](const ScanCandidate& c) { return c.id == candidateID; });
                // An id that isn't in the model's snapshot is passed over, so the total may stay
                // below the goal; planBuilt() then says so in its message.
                if (found != candidates.end()) run->include(*found);
            }
        }
    }
    buildPlan(id);
}

void AgentBridge::buildPlan(const Uuid& id) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    if (run->included.empty()) {
        const std::string why = run->proposal.requestedFreeUpBytes
                                    ? "Nothing Safe to free on " + run->volume.name +
                                          ". Name items for the person to review with suggestions or paths."
                                    : std::string("Nothing in this proposal can move to Trash.");
        return endOpen(id, {{State::rejected, why + " Nothing was opened for review."}});
    }
    // Tested again, since the person could use Dravik while earlier steps waited. isBusy()
    // wouldn't do here: m_current is this very proposal, so it would always answer true.
    if (model->activePlan()->has_value() || model->cleanupActivity().value() != CleanupActivity::idle ||
        model->isScanning().value())
        return endOpen(id, {{State::failed, "Dravik became busy before the review could open. Nothing was moved."}});
    // Asked once more before anything appears on the person's screen.
    if (!m_mailbox.agentsAllowed()) return endOpen(id, {{State::failed, kAccessTurnedOff}});
    std::set<Uuid> ids;
    bool listsBuildCopies = false;
    for (const ScanCandidate& candidate : run->included) {
        ids.insert(candidate.id);
        listsBuildCopies = listsBuildCopies || candidate.selection.has_value();
    }
    if (listsBuildCopies) update(run->proposal, State::preparing, "Listing the old build copies for the review.");
    // Nothing after this call uses `run`, because planBuilt() ends it.
    model->prepareSeparateCleanupPlan(ids, [weak = weak_from_this(), id](const std::optional<CleanupPlan>& plan) {
        if (auto bridge = weak.lock()) bridge->planBuilt(id, plan);
    });
}

void AgentBridge::planBuilt(const Uuid& id, const std::optional<CleanupPlan>& plan) {
    std::shared_ptr<AgentBridgePort> model;
    OpenRun* run = resume(id, model);
    if (!run) return;
    if (!plan)
        return endOpen(id, {{State::failed,
                             errorDuring(id).value_or("Dravik couldn't prepare the review. Nothing was moved.")}});
    AgentProposal& proposal = run->proposal;
    proposal.planID = plan->id;
    // Rebuilt from the plan's own items, so the agent is told what the review really lists and at
    // which sizes. It is filled in before the outcomes below, so a review closed early still
    // reports its contents.
    proposal.included.clear();
    std::int64_t total = 0;
    for (const CleanupPlanItem& item : plan->items) {
        proposal.included.push_back(AgentProposal::Item{item.path, item.displayName, item.expectedSize,
                                                        std::string(AgentSavedFiles::safetyName(item.safety)),
                                                        std::string(json::rawValue(item.category))});
        total = saturatingAdd(total, item.expectedSize);
    }
    proposal.expectedBytes = total;

    // The person may have closed the review already. The plan had no entry in m_proposalByPlan
    // until now, so activePlanChanged() couldn't settle this proposal; without the test it would
    // wait for a review that no longer exists.
    const std::optional<CleanupPlan>& active = model->activePlan().value();
    if (!active || active->id != plan->id)
        return endOpen(id, {{State::declined, "The person closed the review. Nothing was moved."}});

    auto byPlan = m_proposalByPlan.value();
    byPlan[plan->id] = id;
    m_proposalByPlan.set(std::move(byPlan));
    // Starts the count afresh: an error raised during preparation must not turn a review that the
    // person simply closes into a failed one.
    m_errorCountAtStart[id] = m_errorCount;
    std::string message = "Waiting for the person to review " + agentSize(total) + " in Dravik.";
    const auto goal = proposal.requestedFreeUpBytes;
    if (goal && total < *goal)
        message += " Safe items cover " + agentSize(total) + " of the " + agentSize(*goal) +
                   " asked for; the rest needs the person's choice.";
    // Must come before endOpen(), which keeps m_current set only if the stored state is
    // awaitingReview.
    update(proposal, State::awaitingReview, std::move(message));
    model->setSection(AppSection::clean);
    showMainWindow();
    endOpen(id, std::nullopt);
}

// The one way out of a run. With an outcome the proposal is updated to it; without one its stored
// state stands, either because it now awaits review or because the model is gone.
void AgentBridge::endOpen(const Uuid& id, std::optional<std::pair<State, std::string>> outcome) {
    const auto found = m_opens.find(id);
    if (found == m_opens.end()) return;
    // Taken out of the map before anything else happens, so a second call for this id finds
    // nothing. The local pointer keeps the run alive for the update below.
    const std::unique_ptr<OpenRun> run = std::move(found->second);
    m_opens.erase(found);
    if (outcome) update(run->proposal, outcome->first, std::move(outcome->second));
    const auto stored = m_proposals.find(id);
    // A proposal awaiting review keeps the slot, so the queue stays behind it until
    // activePlanChanged() frees it.
    if (stored != m_proposals.end() && stored->second.state != State::awaitingReview && m_current == id)
        m_current.reset();
    openNextSoon();
}

// --- Bringing the main window forward --------------------------------------------------

void AgentBridge::showMainWindow() {
    if (!m_presenter) return;
    // A new window is opened only when there was none to bring forward.
    if (!m_presenter->bringMainWindowForward() && openWindow) openWindow("main");
    m_presenter->activate();
}

// --- Paths and volumes -------------------------------------------------------------------

std::string AgentBridge::normalizedPath(const std::string& path) const {
    // With the home folder /Users/me, "~" becomes /Users/me and "~/Library" becomes
    // /Users/me/Library. Any other use of the tilde, such as "~name/x", is left as it is.
    std::string expanded = path;
    if (path == "~")
        expanded = m_homeFolder;
    else if (path.starts_with("~/"))
        expanded = m_homeFolder + path.substr(1);
    return PathRules::standardize(expanded);
}

std::optional<std::string> AgentBridge::volumeRefusal(const std::vector<std::string>& paths,
                                                      AgentBridgePort& model) const {
    // Returns the sentence to refuse with, or none when every path lies on the shown disk and that
    // disk can be written to.
    const StorageVolume& shown = model.selectedVolume().value();
    auto readOnly = [](const StorageVolume& volume) {
        return volume.name + " is read-only, so nothing on it can move to Trash.";
    };
    // A proposal that only names an amount has no paths; it concerns the shown disk, so that one
    // is tested.
    if (paths.empty()) {
        if (!shown.isConnected) return shown.name + " isn't connected.";
        if (!shown.isWritable) return readOnly(shown);
        return std::nullopt;
    }
    // The pointers lead into the model's list of volumes and are used only within this call. Mount
    // paths are normalized as the tested paths are, so the two can be compared as text.
    std::vector<std::pair<const StorageVolume*, std::string>> connected;
    for (const StorageVolume& volume : model.availableVolumes().value())
        if (volume.isConnected) connected.emplace_back(&volume, normalizedPath(volume.mountPath));

    auto volumeOf = [&](const std::string& path) -> const StorageVolume* {
        // A relative path has no volume; it is never taken against a working folder.
        if (!PathRules::isAbsolute(path)) return nullptr;
        const StorageVolume* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [volume, mount] : connected) {
            // The longest mount that holds the path wins: /Volumes/Data/x lies under both "/"
            // (length 1) and /Volumes/Data (length 13), and belongs to the second. The slash test
            // keeps /Volumes/Database/x out of /Volumes/Data, as its character at 13 is a "b".
            const bool holds = mount == "/" || mount == path || (path.starts_with(mount) && path[mount.size()] == '/');
            if (holds && (!best || mount.size() > bestLength)) {
                best = volume;
                bestLength = mount.size();
            }
        }
        return best;
    };

    const StorageVolume* first = volumeOf(paths.front());
    for (const std::string& path : paths) {
        const StorageVolume* volume = volumeOf(path);
        if (!volume || !first || volume->id != first->id) return "Every path must be on one connected disk.";
    }
    // Comes before the question of which disk is shown, so the person isn't asked to switch to a
    // disk that would be refused anyway.
    if (!first->isWritable) return readOnly(*first);
    if (first->id != shown.id)
        return "Dravik is showing " + shown.name + ". Ask the person to switch to " + first->name +
               " there, then propose again.";
    return std::nullopt;
}

// --- Scan and proposal requests ---------------------------------------------------------

void AgentBridge::handleScan(const AgentRequest& request, AgentBridgePort& model) {
    model.refreshVolumes();
    const StorageVolume shown = model.selectedVolume().value();
    StorageVolume target = shown;
    if (request.volumeID) {
        for (const StorageVolume& volume : model.availableVolumes().value())
            if (volume.id == *request.volumeID && volume.isConnected) {
                target = volume;
                break;
            }
    }
    if (target.id != shown.id) {
        answer(request, false,
               "Dravik is showing " + shown.name + ". Ask the person to switch to " + target.name +
                   " there, then refresh again.");
        return;
    }
    // A running scan counts as success, since it delivers what was asked for; a cleanup in
    // progress is a refusal.
    if (model.isScanning().value()) {
        answer(request, true, "Dravik is already scanning " + target.name + ".");
        return;
    }
    if (model.cleanupActivity().value() != CleanupActivity::idle || model.activePlan()->has_value() ||
        model.maintainIsWorking().value()) {
        answer(request, false, "Dravik is busy with a cleanup. Try again shortly.");
        return;
    }
    // Taken before the scan is asked for, so an older error still on display isn't given as the
    // reason. Whether the scan began is judged by isScanning() right after the call.
    const int errorsBefore = m_errorCount;
    if (model.validateSelectedVolumeForRead()) model.beginScan(ScanPurpose::manual(), true, true);
    if (model.isScanning().value())
        answer(request, true, "Scanning " + target.name + ".");
    else
        answer(request, false,
               errorRaised(errorsBefore).value_or("Dravik couldn't start a scan of " + target.name + "."));
}

void AgentBridge::handlePropose(const AgentRequest& request, AgentBridgePort& model) {
    std::vector<std::string> paths;
    for (const std::string& path : request.paths.value_or(std::vector<std::string>{}))
        paths.push_back(normalizedPath(path));
    const std::vector<std::string> suggestions = request.suggestions.value_or(std::vector<std::string>{});
    const std::string client = AgentClientName::display(request.client);

    // An amount alone is enough: addGoal() then chooses the items.
    if (paths.empty() && suggestions.empty() && !request.freeUpBytes) {
        answer(request, false, "The proposal has no paths, suggestions or amount to free.");
        return;
    }
    std::vector<std::string> suggestionPaths;
    for (const std::string& suggestion : suggestions) {
        const auto colon = suggestion.find(':');
        // One malformed id refuses the whole request, before a proposal exists.
        if (colon == std::string::npos || colon + 1 >= suggestion.size() || suggestion[colon + 1] != '/') {
            answer(request, false,
                   "Suggestion ids look like old-build-copies:/path/to/target. Take them from cleanup_suggestions.");
            return;
        }
        suggestionPaths.push_back(normalizedPath(suggestion.substr(colon + 1)));
    }
    model.refreshVolumes();
    // Paths and suggestions are tested together, because all of them must lie on the same disk.
    std::vector<std::string> tested = paths;
    tested.insert(tested.end(), suggestionPaths.begin(), suggestionPaths.end());
    if (const auto refusal = volumeRefusal(tested, model)) {
        answer(request, false, *refusal);
        return;
    }

    const Date now = m_clock->now();
    AgentProposal proposal;
    // The proposal takes over the request's id, so the agent can follow it under the id it already
    // has.
    proposal.id = request.id;
    proposal.createdAt = now;
    proposal.updatedAt = now;
    proposal.client = request.client;
    proposal.reason = request.reason.value_or("");
    // Stored normalized: gatherPaths() compares them with the candidates' paths as plain text.
    proposal.requestedPaths = paths;
    proposal.state = State::preparing;
    proposal.message = "Preparing a review in Dravik.";
    proposal.volumeName = model.selectedVolume()->name;
    proposal.ownerPID = m_processID;
    // A process id can be used again by a later process; together with the start time it names
    // this one.
    proposal.ownerStart = m_mailbox.processStart(m_processID);
    if (!suggestions.empty()) proposal.requestedSuggestions = suggestions;
    if (request.freeSpaceNow.value_or(false)) proposal.freeSpaceNow = true;
    proposal.requestedFreeUpBytes = request.freeUpBytes;

    if (!isBusy(model)) {
        m_current = proposal.id;
        // Stored and answered before open(), which may run through to a final state within the
        // call. The agent thus gets its acceptance first and reads the outcome from the proposal.
        store(proposal);
        answer(request, true, "Preparing a review in Dravik.");
        open(proposal.id, model);
        return;
    }
    // Counts only proposals waiting in the queue, so the client's review that is open now doesn't
    // add to its limit.
    const auto waitingOfClient = std::count_if(m_queue.begin(), m_queue.end(), [&](const Uuid& id) {
        const auto found = m_proposals.find(id);
        return found != m_proposals.end() && found->second.client == request.client;
    });
    if (waitingOfClient >= kWaitingLimitPerClient) {
        answer(request, false,
               client + " already has " + std::to_string(kWaitingLimitPerClient) +
                   " reviews waiting in Dravik. Follow them with cleanup_status before proposing more.");
        return;
    }
    proposal.state = State::queued;
    m_queue.push_back(proposal.id);
    // Must be in m_proposals before refreshQueue(), which passes over ids it can't find. That call
    // also writes the position and the message and saves the proposal, and the answer below
    // repeats the message.
    m_proposals[proposal.id] = proposal;
    refreshQueue();
    const auto queued = m_proposals.find(proposal.id);
    answer(request, true, queued == m_proposals.end() ? std::string("Queued.") : queued->second.message);
}

// --- Restore requests ------------------------------------------------------------------------

void AgentBridge::handleRestore(const AgentRequest& request, AgentBridgePort&) {
    if (!request.receiptID) {
        answer(request, false, "A receipt_id is needed.");
        return;
    }
    auto run = std::make_unique<RestoreRun>();
    run->request = request;
    run->deadline = m_clock->continuousNanoseconds() + nanoseconds(kReceiptWait);
    // Stored before the first step, because continueRestore() finds the run by its id.
    m_restores[request.id] = std::move(run);
    continueRestore(request.id);
}

// One step of a restore, run at once and then from an alarm every kRestoreStep until done()
// answers and removes the run. After done() `run` no longer exists, so each use of it returns
// straight away.
void AgentBridge::continueRestore(const Uuid& requestID) {
    const auto found = m_restores.find(requestID);
    if (found == m_restores.end()) return;
    RestoreRun& run = *found->second;
    const auto model = liveModel();
    if (!model) {
        // The model is gone: nothing was changed and nobody answers.
        m_restores.erase(found);
        return;
    }
    auto again = [&] {
        run.step = MainThreadAlarm::after(m_executor, m_clock, kRestoreStep, [weak = weak_from_this(), requestID] {
            if (auto bridge = weak.lock()) bridge->continueRestore(requestID);
        });
    };
    auto done = [&](bool ok, const std::string& message) {
        answer(run.request, ok, message);
        m_restores.erase(requestID);
    };

    if (run.phase == RestoreRun::Phase::awaitingReceipt) {
        const Uuid receiptID = *run.request.receiptID;
        const CleanupRecord* record = findRecord(model->history().value(), receiptID);
        // The receipt may not have reached the history yet, so its absence becomes an answer only
        // after the deadline.
        if (!record && m_clock->continuousNanoseconds() < run.deadline) return again();
        if (!record) return done(false, "No cleanup receipt " + receiptID.string() + ".");
        if ((record->recoveryState != RecoveryState::available && record->recoveryState != RecoveryState::partial) ||
            record->recoveryItems.empty())
            return done(false, "Nothing from this cleanup is left in the Trash to restore.");
        // One item is chosen by its exact original path; an item no longer waiting in the Trash is
        // refused and doesn't widen the restore to the whole receipt.
        if (run.request.itemPath) {
            const auto item = std::find_if(record->recoveryItems.begin(), record->recoveryItems.end(),
                                           [&](const RecoveryItem& i) { return i.originalPath == *run.request.itemPath; });
            if (item == record->recoveryItems.end())
                return done(false, *run.request.itemPath + " isn't waiting in the Trash for this cleanup.");
            run.only = item->id;
        }
        if (model->cleanupActivity().value() != CleanupActivity::idle || model->isScanning().value())
            return done(false, "Dravik is busy. Try again shortly.");
        if (!m_mailbox.agentsAllowed()) return done(false, kAccessOff);
        // Copied before the call, since the restore may change the history that `record` points
        // into.
        run.before = *record;
        run.errorCountAtStart = m_errorCount;
        model->restore(run.before, run.only);
        // The model must be in the restoring state when restore() returns; anything else is taken
        // as a restore that didn't start. On success the code goes on to the idle test below in
        // the same pass.
        if (model->cleanupActivity().value() != CleanupActivity::restoring)
            return done(false, errorRaised(run.errorCountAtStart).value_or("Dravik couldn't start the restore."));
        run.phase = RestoreRun::Phase::restoring;
        run.deadline = m_clock->continuousNanoseconds() + nanoseconds(kRestoreWait);
    }

    if (model->cleanupActivity().value() != CleanupActivity::idle) {
        // Past the deadline the agent is told to look later, and the answer still counts as a
        // success: the restore goes on in the model, only nobody waits for it here.
        if (m_clock->continuousNanoseconds() < run.deadline) return again();
        return done(true, "Still restoring. Check cleanup_receipts shortly.");
    }
    finishRestore(run, *model);
}

void AgentBridge::finishRestore(RestoreRun& run, AgentBridgePort& model) {
    // A copy, because done() removes the run that `run` refers to.
    const AgentRequest request = run.request;
    const CleanupRecord* record = findRecord(model.history().value(), run.before.id);
    auto done = [&](bool ok, const std::string& message) {
        answer(request, ok, message);
        m_restores.erase(request.id);
    };
    if (!record) return done(true, "Still restoring. Check cleanup_receipts shortly.");
    // A receipt can be restored in parts, so the record's counts are totals. With 2 items restored
    // before and 5 now, this request restored 3.
    const std::int64_t count = record->restoredItemCount - run.before.restoredItemCount;
    const std::int64_t bytes = record->restoredBytes - run.before.restoredBytes;
    // Nothing new came back: a failure noted in the record is preferred as the reason, then an
    // error raised since the start.
    if (count < 1) {
        if (!record->recoveryFailures.empty()) return done(false, record->recoveryFailures.front().reason);
        return done(false, errorRaised(run.errorCountAtStart).value_or("Nothing could be restored."));
    }
    model.setNotice(AgentClientName::display(request.client) + " restored " + SharedFormatters::shared().bytes(bytes) +
                    " from Trash.");
    std::string message = count == 1 ? "Restored 1 item (" + agentSize(bytes) + ") to where it was."
                                     : "Restored " + std::to_string(count) + " items (" + agentSize(bytes) +
                                           ") to where they were.";
    // A partial restore still counts as a success; the items that failed are added as a number.
    if (!record->recoveryFailures.empty())
        message += " " + std::to_string(record->recoveryFailures.size()) + " couldn't be restored.";
    done(true, message);
}

}  // namespace dravik
