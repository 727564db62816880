/*
 * Drives a model without a real disk tool: a test builds the fixture, scripts the fakes, makes the
 * model over them and then pumps the main executor itself until the work it cares about is done.
 * The model's blocking calls reach the fakes, which note their thread in one shared watch, may
 * stop at a gate and then answer from the script. The fixture shares the fakes with the model, so
 * a test can change a script or read the records while the model lives. It must be created on the
 * thread that plays the main thread.
 */
#pragma once

// The partitioning model over fakes: a reader and actions whose calls can
// be held at a gate, a scripted conversion engine, a recording notifier
// and alerts, a settable power source, a manual clock and main executor.
// Every fake call records whether it ran on the test's (main) thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "FakeDiskAuthorizer.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingConversionNotifier.h"
#include "TempTree.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/PartitioningModel.h"

namespace dravik::test {

// Calls wait here while it is closed; open() lets every waiting and later call pass.
class Gate {
public:
    explicit Gate(bool open = true) : m_open(open) {}
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // The count rises before the gate is looked at, and one condition variable announces both
    // arrivals and openings, hence notify_all(). At an open gate the wait returns without giving
    // up the lock, so such a call never shows up as waiting.
    void pass() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_waiting;
    }
    // Blocks until `count` calls wait (a bound for a broken test only).
    bool waitForWaiting(int count) {
        // Returns false after 30 seconds, so a test should assert on the result. Calls that have
        // already passed on are no longer counted.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open;
    int m_waiting = 0;
};

// Counts calls made on the main thread; every fake reports here.
struct ThreadWatch {
    // Taken when the watch is built, so the object has to be created on the thread that counts as
    // main.
    std::thread::id main = std::this_thread::get_id();
    std::mutex mutex;
    int onMain = 0;
    void note() {
        if (std::this_thread::get_id() == main) {
            std::lock_guard lock(mutex);
            ++onMain;
        }
    }
};

using DisksAnswer = std::variant<std::vector<DiskLayout>, std::string>;  // text: a GrowError

// Hands out scripted disk lists and locations. The overrides are const, so the queue and the
// counter they change are mutable; the mutex guards them between the model's threads and the test.
class FakeReader final : public DiskLayoutReading {
public:
    explicit FakeReader(ThreadWatch& watch) : m_watch(watch) {}

    // One answer per call; the last repeats. Each call first passes the
    // gate given with its answer (none: passes at once).
    void answer(DisksAnswer answer, std::shared_ptr<Gate> gate = nullptr) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back({std::move(answer), std::move(gate)});
    }
    void clearAnswers() {
        // A call already held at its gate keeps the answer it took. The next one, with nothing
        // queued, gets an empty list.
        std::lock_guard lock(m_mutex);
        m_answers.clear();
    }
    void place(const std::string& path, VolumeLocation location) {
        std::lock_guard lock(m_mutex);
        m_locations.emplace_back(path, std::move(location));
    }
    int calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Counts itself and takes its answer under the lock, then waits at the gate with the lock
    // released, so the test can still queue answers or read calls() while a read is held. A text
    // answer is thrown after the gate.
    std::vector<DiskLayout> disks() const override {
        m_watch.note();
        std::pair<DisksAnswer, std::shared_ptr<Gate>> next;
        {
            std::lock_guard lock(m_mutex);
            ++m_calls;
            if (m_answers.empty()) return {};
            // The last answer is copied and left in place: with A and B queued, the calls get A,
            // B, B and so on.
            next = m_answers.size() > 1 ? m_answers.front() : m_answers.back();
            if (m_answers.size() > 1) m_answers.pop_front();
        }
        if (next.second) next.second->pass();
        if (auto* text = std::get_if<std::string>(&next.first)) throw GrowError(*text);
        return std::get<std::vector<DiskLayout>>(next.first);
    }
    std::optional<VolumeLocation> location(const std::string& path) const override {
        m_watch.note();
        std::lock_guard lock(m_mutex);
        // The first entry for a path wins, so placing the same path again changes nothing.
        for (const auto& [p, l] : m_locations)
            if (p == path) return l;
        return std::nullopt;
    }

private:
    ThreadWatch& m_watch;
    mutable std::mutex m_mutex;
    mutable std::deque<std::pair<DisksAnswer, std::shared_ptr<Gate>>> m_answers;
    std::vector<std::pair<std::string, VolumeLocation>> m_locations;
    mutable int m_calls = 0;
};

class FakeActions final : public PartitionActing {
public:
    explicit FakeActions(ThreadWatch& watch) : m_watch(watch) {}

    Gate gate;
    // Read after the gate, so a value set while a call is held there, before the gate opens,
    // decides that call.
    std::optional<std::string> failure;  // thrown as a GrowError
    std::variant<SizeLimits, std::string> limits = SizeLimits{1, 2};

    // A held action isn't in performed() yet; a failing one is, as it is recorded before the
    // throw.
    void perform(const PartitionAction& action) override {
        m_watch.note();
        gate.pass();
        std::lock_guard lock(m_mutex);
        m_performed.push_back(action);
        if (failure) throw GrowError(*failure);
    }
    // Doesn't pass the gate, and counts the call before it may throw.
    SizeLimits resizeLimits(const DiskSegment&) override {
        m_watch.note();
        std::lock_guard lock(m_mutex);
        ++m_limitCalls;
        if (auto* text = std::get_if<std::string>(&limits)) throw GrowError(*text);
        return std::get<SizeLimits>(limits);
    }
    std::vector<PartitionAction> performed() const {
        std::lock_guard lock(m_mutex);
        return m_performed;
    }
    int limitCalls() const {
        std::lock_guard lock(m_mutex);
        return m_limitCalls;
    }

private:
    ThreadWatch& m_watch;
    mutable std::mutex m_mutex;
    std::vector<PartitionAction> m_performed;
    int m_limitCalls = 0;
};

// The conversion engine as the test scripts it.
class FakeConversionEngine final : public ConversionEngine {
public:
    explicit FakeConversionEngine(ThreadWatch& watch) : m_watch(watch) {}

    using CheckScript = std::function<ConversionCheck(const std::optional<SizeLimits>&,
                                                      const std::shared_ptr<ConversionCancellation>&)>;
    using RunScript = std::function<ConversionJob(ConversionJob, const std::shared_ptr<ConversionCancellation>&,
                                                  const Save&, const Progress&)>;

    CheckScript checkScript = [](const auto&, const auto&) { return ConversionCheck{}; };
    ConversionSupport supportAnswer = ConversionSupport::thisMachine();
    // Has no default: a test that lets a conversion run must set it, since calling an empty
    // std::function throws std::bad_function_call.
    RunScript runScript;
    std::function<void(const ConversionJob&)> undoScript = [](const ConversionJob&) {};
    Gate checkGate;

    ConversionSupport support() const override { return supportAnswer; }
    // Counted before the gate, so checks() already includes a check still held there. The script
    // gets the limits and the cancellation alone and runs without the lock, so it may read the
    // counters.
    ConversionCheck check(const DiskSegment&, const DiskLayout&, NewPartitionFormat,
                          const std::optional<SizeLimits>& limits,
                          const std::shared_ptr<ConversionCancellation>& cancellation) override {
        m_watch.note();
        count(m_checks);
        checkGate.pass();
        return checkScript(limits, cancellation);
    }
    // The job is recorded as it came in, before the script runs; the script's own version goes to
    // the caller and not into runs().
    ConversionJob run(const ConversionJob& job, DiskAuthorizer&, const std::string&,
                      const std::shared_ptr<ConversionCancellation>& cancellation, const Save& save,
                      const Progress& progress) override {
        m_watch.note();
        {
            std::lock_guard lock(m_mutex);
            m_runs.push_back(job);
        }
        return runScript(job, cancellation, save, progress);
    }
    // Counted first, so an undo whose script throws is still in undos().
    void undo(const ConversionJob& job, DiskAuthorizer&, const std::string&) override {
        m_watch.note();
        count(m_undos);
        undoScript(job);
    }

    int checks() const {
        std::lock_guard lock(m_mutex);
        return m_checks;
    }
    int undos() const {
        std::lock_guard lock(m_mutex);
        return m_undos;
    }
    std::vector<ConversionJob> runs() const {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    // Takes the counter by reference so that its value is first touched under the lock.
    void count(int& counter) {
        std::lock_guard lock(m_mutex);
        ++counter;
    }
    ThreadWatch& m_watch;
    mutable std::mutex m_mutex;
    int m_checks = 0, m_undos = 0;
    std::vector<ConversionJob> m_runs;
};

// Has no lock, so the alerts and the test must use it from one thread. `shown` keeps each alert,
// while a completion leaves its list once pressed, so the two lists may differ in length.
class RecordingAlerts final : public PartitioningAlerts {
public:
    void show(Alert alert, std::function<void(std::size_t)> completion) override {
        shown.push_back(std::move(alert));
        completions.push_back(std::move(completion));
    }
    // Presses `button` of the last alert shown.
    void press(std::size_t button) {
        // Moved out and removed before it is called: the completion may show another alert, which
        // appends to the same vector. At least one completion must be left when a button is
        // pressed.
        auto completion = std::move(completions.back());
        completions.pop_back();
        completion(button);
    }
    std::vector<Alert> shown;
    std::vector<std::function<void(std::size_t)>> completions;
};

inline DiskSegment partition(std::string id, PartitionFormat format, std::string name = "Photos") {
    DiskSegment s;
    s.id = std::move(id);
    s.format = format;
    s.name = std::move(name);
    s.size = 64'000'000'000;
    // Built from s.id, since `id` has been moved from: "disk4s2" gives "UUID-disk4s2".
    s.partitionUUID = "UUID-" + s.id;
    return s;
}

// Keeps the segments exactly as given, gaps included; readDisk() is the one that fills them.
inline DiskLayout disk(std::string id, std::vector<DiskSegment> segments, std::string name = "Archive Drive") {
    DiskLayout d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.size = 500'000'000'000;
    d.isGPT = true;
    d.segments = std::move(segments);
    return d;
}

// `disk` as the disk reader hands it: the free stretches between and after
// its segments included, so the segments cover the whole disk.
inline DiskLayout readDisk(std::string id, std::vector<DiskSegment> segments, std::string name = "Archive Drive") {
    // Built without segments first, because the free space is worked out from the disk's size.
    DiskLayout d = disk(std::move(id), {}, std::move(name));
    d.segments = DiskutilLayoutReader::withFreeSpace(segments, d.size, 0);
    return d;
}

// Members are built in this order and destroyed in reverse: the temporary tree comes before the
// authoriser and the store that take paths from it, the watch before the fakes that hold a
// reference to it, and the fixture's hold on the model is dropped first.
struct PartitioningFixture {
    TempTree tree;
    ThreadWatch watch;
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>(watch);
    std::shared_ptr<FakeActions> actions = std::make_shared<FakeActions>(watch);
    std::shared_ptr<FakeConversionEngine> engine = std::make_shared<FakeConversionEngine>(watch);
    std::shared_ptr<RecordingConversionNotifier> notifier = std::make_shared<RecordingConversionNotifier>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDiskAuthorizer> authorizer = std::make_shared<FakeDiskAuthorizer>(tree.makeDir("images"));
    std::optional<ConversionStore> store = ConversionStore(tree.path("support/Partitioning/conversion.json"));
    PowerStatus power{false, std::nullopt};
    std::vector<std::string> activities;
    int activitiesReleased = 0;
    std::vector<std::string> notices;
    std::shared_ptr<PartitioningModel> model;

    // Opens the gates of the actions and the engine. A gate that a test gave to an answer of the
    // reader is the test's own to open before this point.
    ~PartitioningFixture() {
        // Work a test left at a gate ends before the fakes go.
        actions->gate.open();
        engine->checkGate.open();
        // The model's callbacks capture the fixture, so the pending work is pumped to its end
        // here, while the members are still whole.
        if (model) main->runUntilIdle([this] { return model->pendingWork() > 0; });
    }

    // The callbacks capture `this`, so the fixture must stay where it is once a model exists.
    // `power` is read afresh at each call, and a test can change it between calls.
    std::shared_ptr<PartitioningModel> make() {
        model = PartitioningModel::create({
            .reader = reader,
            .actions = actions,
            .store = store,
            .authorizer = authorizer,
            .snapshots = tree.path("support/Partitioning"),
            .notifier = notifier,
            .engine = engine,
            .alerts = alerts,
            .mainExecutor = main,
            .clock = clock,
            .powerSource = [this] { return power; },
            .holdActivity = [this](const std::string& reason) -> PartitioningModel::Activity {
                // Called on the run's worker; read by the test once the run has ended.
                activities.push_back(reason);
                // A shared_ptr over nullptr with a deleter still runs the deleter when its last
                // copy goes, which makes the release countable without an object to hold.
                return std::shared_ptr<void>(nullptr, [this](void*) { ++activitiesReleased; });
            },
        });
        model->setOnNotice([this](const std::string& text) { notices.push_back(text); });
        return model;
    }

    // The model over another reader and other actions (a recorded or real
    // disk tool's), and when given another conversion engine and disk
    // authoriser (a real disk's), the fixture's fakes for the rest; nothing
    // is stored.
    std::shared_ptr<PartitioningModel> makeOver(std::shared_ptr<DiskLayoutReading> otherReader,
                                                std::shared_ptr<PartitionActing> otherActions,
                                                std::shared_ptr<ConversionEngine> otherEngine = nullptr,
                                                std::shared_ptr<DiskAuthorizer> otherAuthorizer = nullptr) {
        // `power`, `activities` and `notices` play no part here: the power source gives a default
        // status, and neither the activity hook nor the notice callback is set.
        model = PartitioningModel::create({
            .reader = std::move(otherReader),
            .actions = std::move(otherActions),
            .store = std::nullopt,
            .authorizer = otherAuthorizer ? std::move(otherAuthorizer) : authorizer,
            .snapshots = tree.path("snapshots"),
            .notifier = notifier,
            .engine = otherEngine ? std::move(otherEngine) : engine,
            .alerts = alerts,
            .mainExecutor = main,
            .clock = clock,
            .powerSource = [] { return PowerStatus{}; },
            .holdActivity = {},
        });
        return model;
    }

    // Runs the main thread until no blocking work of the model is in flight.
    void settle() {
        // A failed ASSERT_TRUE returns from this function alone; the test goes on unless it checks
        // for a fatal failure itself.
        ASSERT_TRUE(main->runUntilIdle([this] { return model->pendingWork() > 0; }));
    }
    // Replaces the queued answers with this one, which then repeats for later reads, and pumps the
    // main executor until the completion has run. Other work may still be in flight afterwards;
    // settle() waits for that.
    void refresh(std::vector<DiskLayout> disks) {
        reader->clearAnswers();
        reader->answer(std::move(disks));
        bool done = false;
        model->refresh([&] { done = true; });
        ASSERT_TRUE(main->runUntilIdle([&] { return !done; }));
    }
};

}  // namespace dravik::test
