#pragma once

// The running application's end of the agent link. It owns the agent
// mailbox while it holds "mailbox.lock", claims the requests the MCP server
// leaves there, answers each one exactly once, turns proposals into reviews
// (one at a time, the others queued behind it), and follows the model so
// that every proposal's file tells the agent what the person did with it.
//
// Threads: main thread only. Nothing blocks: the 5 s poll, the first drain
// 1 s after attaching, the history re-read 2 s after a cleanup ends and the
// restore's 0.25 s steps are MainThreadAlarms on the continuous clock (their
// waits are background tasks that post to the main thread), and the request
// watch calls back on its own thread only to post drain(). Every alarm,
// post and observation holds the bridge weakly and does nothing once it is
// gone. Model values reach the bridge as the model publishes them:
// activePlan, history and cleanupActivity through a post (so the model has
// finished its change), errorMessage at once (it is only counted).
//
// Turning a proposal into a review is a chain of main-thread continuations:
// the 0.25 s steps of the scan wait (alarms, bounded on the continuous
// clock), each measuring of a named path and the building of the plan (the
// model answers both through the main thread). Between them other work runs,
// so every continuation looks its run up again and tests what it relies on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agent/AgentMailbox.h"
#include "agent/AgentMailboxLock.h"
#include "agent/AgentBridgePort.h"
#include "agent/AgentProposal.h"
#include "agent/AgentRecords.h"
#include "agent/MainWindowPresenter.h"
#include "core/Observable.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"
#include "platform/Uuid.h"

namespace dravik {

class TessikModel;

class AgentBridge : public std::enable_shared_from_this<AgentBridge> {
public:
    static constexpr double kPollInterval = 5;
    static constexpr double kFirstDrainDelay = 1;
    static constexpr double kHistoryRereadDelay = 2;
    static constexpr double kRestoreStep = 0.25;
    static constexpr double kReceiptWait = 3;
    static constexpr double kRestoreWait = 30;
    static constexpr int kWaitingLimitPerClient = 5;
    static constexpr double kScanWaitStep = 0.25;
    static constexpr double kScanWaitLimit = 900;

    static constexpr const char* kAccessOff =
        "Agent access is off in Dravik. The person can turn it back on in Dravik Settings > Agents.";

    struct Dependencies {
        AgentMailbox mailbox;
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        // Starts watching the requests folder; `wake` may be called on any
        // thread. The result keeps the watch running. Empty: the poll only.
        std::function<std::shared_ptr<void>(std::function<void()> wake)> watchRequests;
        // This process, as "app.json" and the proposals name it.
        int processID = 0;
        std::string bundlePath;
        std::optional<std::string> version;
        // The home folder that "~" stands for in agent paths.
        std::string homeFolder;
    };

    // Throws std::invalid_argument when the executor or the clock is missing.
    static std::shared_ptr<AgentBridge> create(Dependencies dependencies);
    // The application's one bridge, made at the first call over the
    // standard mailbox, the system clock and an inotify watch; later calls
    // give the same bridge while anyone holds it (the application does).
    static std::shared_ptr<AgentBridge> shared(const std::shared_ptr<MainExecutor>& mainExecutor);
    ~AgentBridge();
    AgentBridge(const AgentBridge&) = delete;
    AgentBridge& operator=(const AgentBridge&) = delete;

    // Only the first call while the attached model lives has an effect.
    void attach(const std::shared_ptr<TessikModel>& model);
    void attach(const std::shared_ptr<AgentBridgePort>& model);
    // The application is about to quit: "app.json" goes when it names us.
    void withdrawPresence() const;

    // Claims and answers the waiting requests, and opens the next queued
    // proposal when the bridge is free.
    void drain();

    // Published for the review sheet.
    const Observable<std::vector<AgentProposal>>& waiting() const { return m_waiting; }
    const Observable<std::map<Uuid, Uuid>>& proposalByPlan() const { return m_proposalByPlan; }
    std::optional<AgentProposal> proposal(const Uuid& planID) const;

    // The whole state, for tests and diagnostics.
    const AgentMailbox& mailbox() const { return m_mailbox; }
    bool isServing() const { return m_lock.descriptor() >= 0; }
    std::optional<Uuid> current() const { return m_current; }
    const std::vector<Uuid>& queue() const { return m_queue; }
    const std::map<Uuid, AgentProposal>& proposals() const { return m_proposals; }
    int errorCount() const { return m_errorCount; }
    // How many alarms are armed and have not run: the poll, the first drain,
    // history re-reads, restore steps and scan waits.
    std::size_t pendingAlarmCount() const;

    // Opens the main window scene again ("main"); captured from the main
    // window each time it is shown. Empty until it has been shown once.
    std::function<void(std::string_view windowID)> openWindow;
    // How the application brings its windows forward; none without one.
    void setMainWindowPresenter(std::shared_ptr<MainWindowPresenter> presenter) { m_presenter = std::move(presenter); }
    // Brings the main window forward, opening it again when none is left.
    void showMainWindow();

    // The one test of a proposal's paths (normalised): all on the one
    // connected, writable volume the application shows; else the refusal.
    std::optional<std::string> volumeRefusal(const std::vector<std::string>& paths, AgentBridgePort& model) const;
    // "~" and "~/…" become the home folder, then the lexical standard form.
    std::string normalizedPath(const std::string& path) const;

private:
    friend class AgentBridgeTesting;  // tests put a proposal under review, as the review preparation would
    struct RestoreRun;
    struct OpenRun;
    explicit AgentBridge(Dependencies dependencies);

    std::shared_ptr<AgentBridgePort> liveModel() const { return m_model.lock(); }
    bool ownsMailbox();
    void schedulePoll();
    template <class F>
    void post(F&& job);

    void dispatch(const AgentRequest& request);
    void handleScan(const AgentRequest& request, AgentBridgePort& model);
    void handlePropose(const AgentRequest& request, AgentBridgePort& model);
    void handleRestore(const AgentRequest& request, AgentBridgePort& model);
    void continueRestore(const Uuid& requestID);
    void finishRestore(RestoreRun& run, AgentBridgePort& model);
    void answer(const AgentRequest& request, bool ok, const std::string& message) const;

    void activePlanChanged(const std::optional<CleanupPlan>& plan);
    void historyChanged(const std::vector<CleanupRecord>& records);
    void activityChanged(CleanupActivity activity);
    void openNext();
    void openNextSoon();
    void refreshQueue();
    bool isBusy(AgentBridgePort& model) const;
    std::optional<std::string> errorRaised(int since) const;
    std::optional<std::string> errorDuring(const Uuid& id) const;
    std::string reviewAhead() const;
    void open(const Uuid& id, AgentBridgePort& model);
    // The continuations of open(): each looks its run up by proposal id.
    void awaitResults(const Uuid& id);
    void continueScanWait(const Uuid& id);
    void gatherSuggestions(const Uuid& id);
    void gatherPaths(const Uuid& id, std::size_t from);
    void addGoal(const Uuid& id);
    void buildPlan(const Uuid& id);
    void planBuilt(const Uuid& id, const std::optional<CleanupPlan>& plan);
    // Settles the run with a state, then ends it.
    void endOpen(const Uuid& id, std::optional<std::pair<AgentProposal::State, std::string>> outcome);
    OpenRun* openRun(const Uuid& id);
    // The run and the live model a continuation works with; none when the
    // run is over (a model gone ends it).
    OpenRun* resume(const Uuid& id, std::shared_ptr<AgentBridgePort>& model);
    void update(AgentProposal& proposal, AgentProposal::State state, std::string message);
    void store(const AgentProposal& proposal);

    AgentMailbox m_mailbox;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::function<std::shared_ptr<void>(std::function<void()>)> m_watchRequests;
    int m_processID;
    std::string m_bundlePath;
    std::optional<std::string> m_version;
    std::string m_homeFolder;

    AgentMailboxLock m_lock;
    std::weak_ptr<AgentBridgePort> m_model;
    // Keeps the adapter of an attached TessikModel; m_model shares the
    // model's own lifetime, so the adapter is never used once it is gone.
    std::unique_ptr<AgentBridgePort> m_modelAdapter;
    std::shared_ptr<void> m_requestWatch;
    std::vector<Observation> m_subscriptions;
    MainThreadAlarm m_pollAlarm;
    MainThreadAlarm m_firstDrain;
    std::vector<MainThreadAlarm> m_historyRereads;
    std::map<Uuid, std::unique_ptr<RestoreRun>> m_restores;
    std::map<Uuid, std::unique_ptr<OpenRun>> m_opens;
    std::shared_ptr<MainWindowPresenter> m_presenter;

    Observable<std::vector<AgentProposal>> m_waiting;
    Observable<std::map<Uuid, Uuid>> m_proposalByPlan;
    std::map<Uuid, AgentProposal> m_proposals;
    std::vector<Uuid> m_queue;
    std::optional<Uuid> m_current;
    int m_errorCount = 0;
    std::map<Uuid, int> m_errorCountAtStart;
};

}  // namespace dravik
