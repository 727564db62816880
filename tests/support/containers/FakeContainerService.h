/*
 * Answers the service's calls from scripted values, most of them kept per engine under its id. A
 * call normally passes enter() first, which logs it and may block it at a gate, and takes the
 * mutex again afterwards to read its answer, so a test can still change that answer while the call
 * is held. One mutex guards the script, the gates and the log. One condition variable signals both
 * that a call has reached a gate and that a gate has opened. Starting, stopping and cleaning also
 * write state back, which later calls then report.
 */
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerStorageError.h"
#include "containers/ContainerStorageServicing.h"
#include "platform/Cancellation.h"

namespace dravik::test {

// A container service that answers from a script. Every call is logged as
// "<call> <engine name>" (or "<call>") when it begins; a call whose name is
// held waits at its gate until the test lets it through. Safe from any
// thread.
class FakeContainerService final : public ContainerStorageServicing {
public:
    using Reading = std::variant<ContainerStorageSnapshot, std::string>;  // a failure's message
    using Review = std::variant<LeftoverDiskRemoval, std::string>;

    // ---- Script ----
    void setEngines(std::vector<ContainerEngine> engines) { locked([&] { m_engines = std::move(engines); }); }
    // These locations also supply the sizes: allocatedBytes() and the starting size of a cleanup
    // receipt are their sum.
    void setLocations(const ContainerEngine& engine, std::vector<ContainerDiskLocation> locations) {
        locked([&] { m_locations[engine.id()] = std::move(locations); });
    }
    void setRunning(const ContainerEngine& engine, bool running) {
        // The casts to void give both branches of the conditional the same type, because insert
        // returns a pair and erase a count.
        locked([&] { running ? (void)m_running.insert(engine.id()) : (void)m_running.erase(engine.id()); });
    }
    // A socket that answers this process with "permission denied".
    void setAccessDenied(const ContainerEngine& engine) { locked([&] { m_denied.insert(engine.id()); }); }
    // An engine this computer has installed where its tools put it.
    void setInstalled(const ContainerEngine& engine) { locked([&] { m_installed.insert(engine.id()); }); }
    // A scripted cleanup sets this flag itself when it begins and clears it after its last step,
    // so a value set here lasts only until such a run.
    void setCleaning(bool cleaning) { locked([&] { m_cleaning = cleaning; }); }
    // A string makes readSnapshot() throw with that message. An engine without a reading makes it
    // throw as well, with a message of its own.
    void setReading(const ContainerEngine& engine, Reading reading) {
        locked([&] { m_readings[engine.id()] = std::move(reading); });
    }
    // Works like setReading(): a string is thrown by leftoverDisks(), and so is the lack of a
    // review.
    void setReview(const ContainerEngine& engine, Review review) {
        locked([&] { m_reviews[engine.id()] = std::move(review); });
    }
    // One outcome serves every engine and every plan; trashLeftoverDisks() uses the plan only for
    // its log line.
    void setTrashOutcome(LeftoverDiskOutcome outcome) { locked([&] { m_trashOutcome = std::move(outcome); }); }
    // A start or stop that fails with this message; none: it works.
    void setStartFailure(std::optional<std::string> message) { locked([&] { m_startFailure = std::move(message); }); }
    // The message matters only while the service owns the start, because stopOrbStack() returns
    // before looking at it otherwise.
    void setStopFailure(std::optional<std::string> message) { locked([&] { m_stopFailure = std::move(message); }); }
    // Whether a start that works leaves the service owning OrbStack's start
    // (false: OrbStack was running already).
    void setStartOwns(bool owns) { locked([&] { m_startOwns = owns; }); }
    // Changes the ownership at once, whereas setStartOwns() only decides what a later successful
    // start does to it.
    void setOwnsOrbStackStart(bool owns) { locked([&] { m_owns = owns; }); }
    // A cleanup run: one progress text and one checkpoint per step (each
    // step first passes the gate "step <text>"), then these issue lines.
    void setCleanupSteps(std::vector<std::string> steps) { locked([&] { m_cleanupSteps = std::move(steps); }); }
    // cleanup() copies the steps and issues when it begins, so a change made during a run shows
    // only in the next one.
    void setCleanupIssues(std::vector<std::string> issues) { locked([&] { m_cleanupIssues = std::move(issues); }); }
    // A registry restore that fails with this message; none: it works.
    void setRestoreFailure(std::optional<std::string> message) {
        locked([&] { m_restoreFailure = std::move(message); });
    }

    // ---- Gates ----
    void hold(const std::string& call) { locked([&] { m_held.insert(call); }); }
    // Removes just this one name. A call held both by its full line and by its first word stays
    // blocked until both are released.
    void release(const std::string& call) {
        locked([&] { m_held.erase(call); });
        m_changed.notify_all();
    }
    // Blocks until `count` calls of that name wait at its gate.
    void waitUntilWaiting(const std::string& call, int count = 1) {
        std::unique_lock lock(m_mutex);
        // Counts only calls that are blocked right now. A call that found its gate open is never
        // counted, so hold() has to come before the call is made.
        m_changed.wait(lock, [&] { return m_waiting[call] >= count; });
    }

    // How many calls of that name wait at its gate now.
    int waitingAt(const std::string& call) const {
        std::lock_guard lock(m_mutex);
        // A lookup with find adds no entry to the map, which keeps this method const.
        auto it = m_waiting.find(call);
        return it == m_waiting.end() ? 0 : it->second;
    }

    // Returns a copy, since other threads may append to the log as soon as the mutex is free.
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // How often a call with exactly this log line began.
    int callCount(const std::string& call) const {
        std::lock_guard lock(m_mutex);
        int n = 0;
        // The comparison adds 0 or 1, and it takes the whole line: "readSnapshot" does not count a
        // logged "readSnapshot <engine name>".
        for (const auto& c : m_calls) n += c == call;
        return n;
    }
    void clearCalls() { locked([&] { m_calls.clear(); }); }

    // ---- Service ----
    std::vector<ContainerEngine> discoverEngines(std::stop_token stop) override {
        // The gate comes before the lock here and in the calls below. enter() takes the same
        // non-recursive mutex, and the answer has to be read after the gate opens.
        enter("discoverEngines", stop);
        std::lock_guard lock(m_mutex);
        return m_engines;
    }
    std::vector<ContainerDiskLocation> allocatedLocations(const ContainerEngine& engine, std::stop_token stop) override {
        enter("allocatedLocations " + engine.rawValue, stop);
        std::lock_guard lock(m_mutex);
        auto it = m_locations.find(engine.id());
        return it == m_locations.end() ? std::vector<ContainerDiskLocation>{} : it->second;
    }
    bool acceptsConnections(const ContainerEngine& engine, std::stop_token stop) override {
        enter("acceptsConnections " + engine.rawValue, stop);
        std::lock_guard lock(m_mutex);
        return m_running.count(engine.id()) > 0;
    }
    UnixSocketState socketState(const ContainerEngine& engine, std::stop_token stop) override {
        bool denied = false;
        // The denial is looked up before any gate. A denied engine is then logged and held under
        // "acceptsConnections", so holding that name stops this call too.
        locked([&] { denied = m_denied.count(engine.id()) > 0; });
        if (!denied) return ContainerStorageServicing::socketState(engine, stop);
        enter("acceptsConnections " + engine.rawValue, stop);
        return UnixSocketState::accessDenied;
    }
    // Neither logged nor gated, so calls() does not show it and hold() cannot stop it.
    bool hasInstallation(const ContainerEngine& engine, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        return m_installed.count(engine.id()) > 0;
    }
    bool cleaning(std::stop_token stop) override {
        enter("cleaning", stop);
        std::lock_guard lock(m_mutex);
        return m_cleaning;
    }
    ContainerStorageSnapshot readSnapshot(const ContainerEngine& engine, std::stop_token stop) override {
        enter("readSnapshot " + engine.rawValue, stop);
        std::lock_guard lock(m_mutex);
        auto it = m_readings.find(engine.id());
        if (it == m_readings.end()) throw ContainerStorageError("No reading scripted for " + engine.rawValue + ".");
        if (auto* failure = std::get_if<std::string>(&it->second)) throw ContainerStorageError(*failure);
        return std::get<ContainerStorageSnapshot>(it->second);
    }
    LeftoverDiskRemoval leftoverDisks(const ContainerEngine& engine, std::stop_token stop) override {
        enter("leftoverDisks " + engine.rawValue, stop);
        std::lock_guard lock(m_mutex);
        auto it = m_reviews.find(engine.id());
        if (it == m_reviews.end()) throw ContainerStorageError("No review scripted.");
        if (auto* failure = std::get_if<std::string>(&it->second)) throw ContainerStorageError(*failure);
        return std::get<LeftoverDiskRemoval>(it->second);
    }
    LeftoverDiskOutcome trashLeftoverDisks(const LeftoverDiskRemoval& plan, std::stop_token stop) override {
        enter("trashLeftoverDisks " + plan.engine.rawValue, stop);
        std::lock_guard lock(m_mutex);
        return m_trashOutcome;
    }
    void startOrbStack(std::stop_token stop) override {
        enter("startOrbStack", stop);
        std::lock_guard lock(m_mutex);
        if (m_startFailure) throw ContainerStorageError(*m_startFailure);
        // Ownership is only ever set here, never cleared: a start with m_startOwns false leaves an
        // earlier ownership as it was.
        if (m_startOwns) m_owns = true;
    }
    void stopOrbStack(std::stop_token stop) override {
        enter("stopOrbStack", stop);
        std::lock_guard lock(m_mutex);
        // Without ownership the stop does nothing and succeeds, even when a failure is scripted. A
        // failing stop keeps the ownership.
        if (!m_owns) return;
        if (m_stopFailure) throw ContainerStorageError(*m_stopFailure);
        m_owns = false;
    }
    bool ownsOrbStackStart(std::stop_token stop) override {
        enter("ownsOrbStackStart", stop);
        std::lock_guard lock(m_mutex);
        return m_owns;
    }

    // Runs the scripted steps; the receipt's allocated sizes are those of
    // the engine's scripted locations.
    ContainerCleanupReceipt cleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                                    const CheckpointCallback& checkpoint, std::stop_token stop) override {
        const ContainerEngine& engine = plan.snapshot().engine;
        enter("cleanup " + engine.rawValue, stop);
        std::vector<std::string> steps, issues;
        {
            // The script is copied in a short block so that the callbacks below run without the
            // mutex. A callback that calls back into this object would otherwise block on it.
            std::lock_guard lock(m_mutex);
            steps = m_cleanupSteps;
            issues = m_cleanupIssues;
            m_cleaning = true;
        }
        // bytesOf() locks by itself, so this has to stay outside the block above.
        auto receipt = ContainerCleanupReceipt::starting(engine, plan.snapshot().date, bytesOf(engine));
        for (const auto& step : steps) {
            // Each step is a logged call of its own: hold("step") stops at every step, hold("step
            // <text>") only at that one. A stop request at the gate throws before the step's
            // progress and checkpoint.
            enter("step " + step, stop);
            progress(step);
            // Goes up by one per step whatever its text says, so two steps give checkpoints with 1
            // and then 2.
            ++receipt.removedImageCount;
            checkpoint(receipt);
        }
        receipt.issues = issues;  // afterAllocated left for the caller to measure
        locked([&] { m_cleaning = false; });
        return receipt;
    }
    void restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine,
                         std::stop_token stop) override {
        enter("restoreRegistry " + registry.name + " " + engine.rawValue, stop);
        std::lock_guard lock(m_mutex);
        if (m_restoreFailure) throw ContainerStorageError(*m_restoreFailure);
    }
    std::optional<std::int64_t> allocatedBytes(const ContainerEngine& engine, std::stop_token stop) override {
        enter("allocatedBytes " + engine.rawValue, stop);
        return bytesOf(engine);
    }

private:
    // Gives no value, rather than zero, for an engine without locations or with an empty list.
    // Locations of 300 and 200 bytes give 500. Takes the mutex, so the caller must not hold it.
    std::optional<std::int64_t> bytesOf(const ContainerEngine& engine) const {
        std::lock_guard lock(m_mutex);
        auto it = m_locations.find(engine.id());
        if (it == m_locations.end() || it->second.empty()) return std::nullopt;
        std::int64_t bytes = 0;
        for (const auto& location : it->second) bytes += location.allocatedBytes;
        return bytes;
    }

    // Runs the change under the mutex. The change must not call a method that locks, because the
    // mutex is not recursive.
    template <class F>
    void locked(F&& change) {
        std::lock_guard lock(m_mutex);
        change();
    }

    // Logs the call and waits at its gate (the full name or its first word).
    void enter(const std::string& call, std::stop_token stop) {
        // "cleanup <engine name>" gives "cleanup". Without a space, find returns npos and the name
        // is the whole call, which is why the counts below check that the two differ before
        // counting the second.
        const std::string name = call.substr(0, call.find(' '));
        std::unique_lock lock(m_mutex);
        m_calls.push_back(call);
        // Reads m_held, so it may run only with the mutex held; the wait below evaluates it that
        // way.
        auto isHeld = [&] { return m_held.count(call) > 0 || m_held.count(name) > 0; };
        // An open gate does not look at the stop token, so a call that is not held goes on even
        // after a stop request.
        if (!isHeld()) return;
        ++m_waiting[call];
        if (call != name) ++m_waiting[name];
        // Wakes waitUntilWaiting(), which sleeps on the same condition variable.
        m_changed.notify_all();
        // Gives false only if a stop was requested while the gate is still closed. The counts are
        // lowered in both cases before the exception leaves.
        const bool through = m_changed.wait(lock, stop, [&] { return !isHeld(); });
        --m_waiting[call];
        if (call != name) --m_waiting[name];
        if (!through) throw CancellationError();
    }

    mutable std::mutex m_mutex;
    // The _any variant is needed because only it has a wait that takes a stop token.
    std::condition_variable_any m_changed;
    std::vector<ContainerEngine> m_engines = ContainerEngine::allCases();
    std::map<std::string, std::vector<ContainerDiskLocation>> m_locations;
    std::set<std::string> m_running;
    std::set<std::string> m_denied;
    std::set<std::string> m_installed;
    bool m_cleaning = false;
    std::map<std::string, Reading> m_readings;
    std::map<std::string, Review> m_reviews;
    LeftoverDiskOutcome m_trashOutcome;
    std::optional<std::string> m_startFailure, m_stopFailure;
    bool m_startOwns = true;
    bool m_owns = false;
    // A run without scripted steps therefore still makes one progress call and one checkpoint.
    std::vector<std::string> m_cleanupSteps{"Checking the engine and selected items\u2026"};
    std::vector<std::string> m_cleanupIssues;
    std::optional<std::string> m_restoreFailure;
    std::set<std::string> m_held;
    std::map<std::string, int> m_waiting;
    std::vector<std::string> m_calls;
};

}  // namespace dravik::test
