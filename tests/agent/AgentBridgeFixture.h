#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AgentTestSupport.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "agent/AgentBridge.h"
#include "agent/AgentBridgePort.h"
#include "core/TessikError.h"
#include "platform/ProcessTable.h"

namespace dravik {

// Reaches the bridge's private state: a proposal under review, as the
// review preparation leaves it once the plan is the active plan.
class AgentBridgeTesting {
public:
    static void putUnderReview(AgentBridge& bridge, AgentProposal proposal, const Uuid& planID) {
        proposal.state = AgentProposal::State::awaitingReview;
        proposal.planID = planID;
        bridge.m_current = proposal.id;
        bridge.m_errorCountAtStart[proposal.id] = bridge.m_errorCount;
        bridge.store(proposal);
        auto byPlan = bridge.m_proposalByPlan.value();
        byPlan[planID] = proposal.id;
        bridge.m_proposalByPlan.set(std::move(byPlan));
    }
};

namespace test {

// The model as the bridge sees it, in plain published values. A scan
// starts when the volume reads well; a restore does what the test says.
class FakeAgentModel final : public AgentBridgePort {
public:
    static StorageVolume volume(std::string id, std::string name, std::string mount, bool writable = true) {
        StorageVolume v;
        v.id = std::move(id);
        v.name = std::move(name);
        v.mountPath = std::move(mount);
        v.isWritable = writable;
        v.isStartup = v.mountPath == "/";
        return v;
    }

    FakeAgentModel() {
        volumes.set({volume("root", "Computer", "/"), volume("ext", "Travel", "/media/u/ext"),
                     volume("ext2", "Backup", "/media/u/ext2")});
        selected.set(volumes->front());
    }

    const Observable<std::optional<CleanupPlan>>& activePlan() const override { return plan; }
    const Observable<std::vector<CleanupRecord>>& history() const override { return receipts; }
    const Observable<CleanupActivity>& cleanupActivity() const override { return activity; }
    const Observable<std::optional<std::string>>& errorMessage() const override { return error; }
    const Observable<bool>& isScanning() const override { return scanning; }
    const Observable<std::vector<StorageVolume>>& availableVolumes() const override { return volumes; }
    const Observable<StorageVolume>& selectedVolume() const override { return selected; }
    const Observable<bool>& maintainIsWorking() const override { return maintainWorking; }

    void setNotice(std::optional<std::string> text) override { notice = std::move(text); }
    void refreshVolumes() override { ++refreshes; }
    bool validateSelectedVolumeForRead() override {
        if (readFailure) error.set(*readFailure);
        return !readFailure;
    }
    void beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) override {
        scans.push_back({purpose.kind == ScanPurpose::Kind::manual, preservingSelection, stayOnCurrentPage});
        if (scanStarts) scanning.set(true);
    }
    void restore(const CleanupRecord& record, std::optional<Uuid> only) override {
        restores.push_back({record.id, only});
        if (onRestore) onRestore(record, only);
    }

    const Observable<ScanSnapshot>& snapshot() const override { return scan; }
    bool hasUsableResults() const override { return usable; }
    bool cleanupResultsNeedRefresh() const override { return needsRefresh; }
    std::set<std::string> keptCandidatePaths() const override { return kept; }
    void setSection(AppSection value) override { section = value; }
    // The real planner, counted.
    MakeRoomRecommendation recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                     const std::set<Uuid>& excludedCandidateIDs, const std::set<std::string>& keptPaths,
                                     Date now) override {
        plannerTargets.push_back(targetBytes);
        return MakeRoomPolicy::recommend(snapshot, targetBytes, {}, {}, excludedCandidateIDs, keptPaths, now);
    }
    // Answers later on the main thread, as the model does: the candidate
    // `measurable` names for the path (added to the scan), else its refusal.
    void agentCandidate(const std::string& path, const std::string& reason, CandidateDone done) override {
        measured.push_back({path, reason});
        later([this, path, done = std::move(done)] {
            const auto found = measurable.find(path);
            if (found == measurable.end())
                return done(std::nullopt, std::make_exception_ptr(TessikError::unavailable(
                                              "Dravik can't move this: it's protected, part of the system, in the Trash or "
                                              "outside your files.")));
            ScanSnapshot next = scan.value();
            next.candidates.push_back(found->second);
            scan.set(std::move(next));
            done(found->second, nullptr);
        });
    }
    // Builds the plan of the ids in scan order and puts it under review,
    // then answers later; `planRefusal` is published instead, and
    // `holdPlans` keeps the answer in `heldPlan` until the test lets it go.
    void prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs, PlanDone done) override {
        planRequests.push_back(candidateIDs);
        auto answer = [this, candidateIDs, done = std::move(done)] {
            if (planRefusal) {
                error.set(*planRefusal);
                return done(std::nullopt);
            }
            CleanupPlan built = planWithID();
            for (const ScanCandidate& c : scan->candidates)
                if (candidateIDs.count(c.id)) {
                    CleanupPlanItem item;
                    item.id = Uuid::random();
                    item.candidateID = c.id;
                    item.path = c.path;
                    item.displayName = c.displayName;
                    item.expectedSize = c.size;
                    item.safety = c.safety;
                    item.category = c.category;
                    built.items.push_back(std::move(item));
                }
            plan.set(built);
            later([done, built] { done(built); });
        };
        if (holdPlans)
            heldPlan = std::move(answer);
        else
            answer();
    }

    // A receipt the model holds without the bridge having been told, as
    // when it landed while no review was followed.
    void landQuietly(CleanupRecord record) {
        const_cast<std::vector<CleanupRecord>&>(receipts.value()).push_back(std::move(record));
    }

    Observable<std::optional<CleanupPlan>> plan;
    Observable<std::vector<CleanupRecord>> receipts;
    Observable<CleanupActivity> activity{CleanupActivity::idle};
    Observable<std::optional<std::string>> error;
    Observable<bool> scanning{false};
    Observable<std::vector<StorageVolume>> volumes;
    Observable<StorageVolume> selected;
    Observable<bool> maintainWorking{false};

    std::optional<std::string> notice;
    std::optional<std::string> readFailure;  // validateSelectedVolumeForRead publishes it and fails
    bool scanStarts = true;
    int refreshes = 0;
    struct Scan {
        bool manual, preservingSelection, stayOnCurrentPage;
    };
    std::vector<Scan> scans;
    std::vector<std::pair<Uuid, std::optional<Uuid>>> restores;
    std::function<void(const CleanupRecord&, std::optional<Uuid>)> onRestore;

    static CleanupPlan planWithID(Uuid id = Uuid::random()) {
        CleanupPlan plan;
        plan.id = id;
        return plan;
    }
    void later(std::function<void()> job) {
        if (executor)
            executor->post(std::move(job));
        else
            job();
    }

    std::shared_ptr<MainExecutor> executor;  // the main thread the answers come on
    Observable<ScanSnapshot> scan;
    bool usable = true;
    bool needsRefresh = false;
    std::set<std::string> kept;
    std::optional<AppSection> section;
    std::vector<std::int64_t> plannerTargets;
    std::vector<std::pair<std::string, std::string>> measured;
    std::map<std::string, ScanCandidate> measurable;
    std::vector<std::set<Uuid>> planRequests;
    std::optional<std::string> planRefusal;
    bool holdPlans = false;
    std::function<void()> heldPlan;
};

inline CleanupPlan planWithID(Uuid id = Uuid::random()) { return FakeAgentModel::planWithID(id); }

// The bridge over a mailbox in a temporary folder, a manual main thread and
// a manual clock; its request watch is a trigger the test pulls.
class AgentBridgeFixture : public ::testing::Test {
protected:
    AgentBridgeFixture() {
        model->executor = executor;
        bridge = AgentBridge::create({
            .mailbox = mailbox,
            .mainExecutor = executor,
            .clock = clock,
            .watchRequests =
                [this](std::function<void()> wake) {
                    ++watchesStarted;
                    this->wake = std::move(wake);
                    return std::shared_ptr<void>();
                },
            .processID = ProcessTable::system().currentProcessID(),
            .bundlePath = "/opt/dravik/bin/dravik",
            .version = "1.2.3",
            .homeFolder = "/home/u",
        });
    }

    void attach() {
        bridge->attach(std::shared_ptr<AgentBridgePort>(model));
        run();
    }

    AgentRequest put(AgentRequest request) {
        mailbox.write(request, mailbox.requestURL(request.id));
        return request;
    }
    AgentRequest propose(std::vector<std::string> paths, std::optional<std::string> client = "claude-code") {
        // Dates are stored in whole seconds: each proposal a second after the last.
        AgentRequest request = makeRequest(AgentRequest::Kind::propose, clock->now() - 60 + m_proposed++);
        request.paths = std::move(paths);
        request.client = std::move(client);
        request.reason = "Old caches";
        return put(request);
    }
    AgentRequest restoreRequest(std::optional<Uuid> receipt, std::optional<std::string> itemPath = std::nullopt) {
        AgentRequest request = makeRequest(AgentRequest::Kind::restore, clock->now());
        request.receiptID = receipt;
        request.itemPath = std::move(itemPath);
        request.client = "codex";
        return put(request);
    }

    // Runs the main thread dry.
    void run() { executor->runPending(); }
    // Drains now, then runs every job that follows.
    void drain() {
        bridge->drain();
        run();
    }

    // The answer as the agent would read it, once; nothing when none is written.
    std::optional<AgentResponse> response(const AgentRequest& request) const {
        const std::string path = mailbox.responseURL(request.id);
        std::ifstream file(path);
        if (!file) return std::nullopt;
        AgentResponse answer = nlohmann::json::parse(file).get<AgentResponse>();
        std::filesystem::remove(path);
        return answer;
    }
    AgentProposal proposal(const Uuid& id) const { return bridge->proposals().at(id); }

    // Moves both clocks in steps of 0.25 s, running every alarm that comes
    // due at each step on the main thread.
    void advance(double seconds) {
        for (double passed = 0; passed + 1e-9 < seconds; passed += AgentBridge::kRestoreStep) {
            run();  // so that every job queued after the step is an alarm's
            settleAlarms();
            const int before = clock->sleepers();
            clock->advance(std::min(AgentBridge::kRestoreStep, seconds - passed));
            const std::size_t woken = static_cast<std::size_t>(before - clock->sleepers());
            waitFor([&] { return executor->pendingCount() >= woken; });
            run();
        }
        settleAlarms();
    }

    // Every armed alarm asleep on the clock, every cancelled one gone.
    void settleAlarms() {
        waitFor([&] { return static_cast<std::size_t>(clock->sleepers()) == bridge->pendingAlarmCount(); });
    }
    // A bound for a broken test, not a timing.
    template <class Condition>
    static void waitFor(Condition condition) {
        ASSERT_TRUE(eventually(condition)) << "the alarms never settled";
    }

    TempTree tree;
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
    AgentMailbox mailbox{tree.path("Agent"), *clock};
    std::shared_ptr<FakeAgentModel> model = std::make_shared<FakeAgentModel>();
    std::function<void()> wake;
    int watchesStarted = 0;
    std::shared_ptr<AgentBridge> bridge;

private:
    int m_proposed = 0;
};

}  // namespace test
}  // namespace dravik
