/*
 * Gives compression tests a model whose main thread moves only when the test pumps it. The bench
 * owns the tree, store, executor, clock and defaults, and make() hands them to a new model.
 * Background tasks still run on their own threads, so a test calls runUntil or settle to let their
 * results arrive. The free helpers build folders and estimates without measuring, and look at or
 * age files.
 */
#pragma once

// A compression model over a temporary home under the emulated store, the
// JSON defaults suite in a temporary XDG_CONFIG_HOME, a manual main thread
// and scripted running programs and access answers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Environment.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "WriterTesting.h"
#include "compression/CompressionModel.h"
#include "core/json/JsonCoding.h"
#include "platform/FileFlags.h"
#include "platform/UserDefaults.h"

namespace dravik::test {

inline CompressionFolder folderAt(const std::string& path, const std::string& name, CompressionLocationKind kind) {
    CompressionFolder folder;
    folder.path = path;
    folder.name = name;
    folder.kind = kind;
    return folder;
}

// Measured and compressible bytes are both twice the saving, so 2,000,000 saved means 4,000,000
// measured.
inline CompressionEstimateItem finishedItem(const CompressionFolder& folder, std::int64_t saved) {
    CompressionEstimateItem item;
    item.folder = folder;
    item.measuredBytes = saved * 2;
    item.compressibleBytes = saved * 2;
    item.savedBytes = saved;
    item.finished = true;
    return item;
}

// A file that cannot be looked up counts as not compressed.
inline bool compressedThrough(const CompressedFileStore& store, const std::string& path) {
    const auto status = store.statNoFollow(path, nullptr);
    return status && (status->flags & FileFlag::userCompressed);
}

// Sets the modification time of everything under `root`, the root too, to
// `offset` seconds from now.
inline void ageTree(const std::string& root, double offset) {
    // The recursive iterator does not yield the root itself, so the root is aged separately.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) ageBy(entry.path().string(), offset);
    ageBy(root, offset);
}

// The suite, with every change of one key noted (as its value, or nothing
// for a removal).
class KeyRecordingDefaults final : public UserDefaults {
public:
    KeyRecordingDefaults(std::shared_ptr<UserDefaults> inner, std::string key)
        : m_inner(std::move(inner)), m_key(std::move(key)) {}
    std::optional<DefaultsValue> value(const std::string& key) const override { return m_inner->value(key); }
    void set(const std::string& key, const DefaultsValue& value) override {
        // The change is noted before it is passed on, and repeated sets of the same value are
        // noted each time. Other keys pass through unrecorded.
        if (key == m_key) changes.push_back(value);
        m_inner->set(key, value);
    }
    void remove(const std::string& key) override {
        if (key == m_key) changes.push_back(std::nullopt);
        m_inner->remove(key);
    }
    std::vector<std::optional<DefaultsValue>> changes;  // main thread only

private:
    std::shared_ptr<UserDefaults> m_inner;
    std::string m_key;
};

class CompressionModelBench : public ::testing::Test {
protected:
    // Tasks and queued jobs may still use the store and the captured bench, so they have to end
    // before the members are destroyed.
    void TearDown() override { settle(); }

    CompressionRoots roots() const {
        CompressionRoots r;
        r.home = home;
        r.applications = {tree.path("Applications")};
        return r;
    }

    CompressionModel::Dependencies dependencies() {
        CompressionModel::Dependencies d;
        d.roots = roots();
        d.defaults = defaults;
        // The bench is captured, not the current list, so a test can change the running programs
        // or the access answer after the model exists.
        d.openAppPaths = [this] { return openAppPaths(); };
        d.fullDiskAccess = [this] {
            ++accessChecks;
            return access;
        };
        d.executor = executor;
        d.clock = clock;
        // The store is passed as a plain pointer into the bench, which therefore has to outlive
        // the model's work.
        d.environment = {.store = &store, .codec = &CompressionCodec::standard(), .algorithm = std::nullopt,
                         .workers = 2};
        return d;
    }

    CompressionModel& make() {
        model = CompressionModel::create(dependencies());
        // The task group is kept beside the model so that settle() also works in a test that never
        // made one.
        tasks = model->tasks();
        return *model;
    }

    // Runs the main thread's jobs until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        // The condition is checked after the queued jobs have run. If it does not hold and no
        // further job comes, the test fails instead of looping on.
        for (;;) {
            executor->runPending();
            if (done()) return;
            ASSERT_TRUE(executor->waitForJob()) << "the model stopped before it was done";
        }
    }
    void runUntilIdle() {
        runUntil([&] { return model->phase().value() == CompressionPhase::idle; });
    }
    // Runs everything to its end: no task left and no job queued.
    void settle() {
        // A finishing task can queue a job and a job can start a task, so one pass is not enough.
        // It ends only when a pass ran no job and no task is left.
        for (;;) {
            tasks.waitUntilIdle();
            if (executor->runPending() == 0 && tasks.runningCount() == 0) return;
        }
    }

    std::optional<std::string> stored(std::string_view key) const { return defaults->data(std::string(key)); }
    void put(std::string_view key, const std::string& data) { defaults->setData(std::string(key), data); }

    // The order of these members matters: the home, the environment and the store need the tree,
    // and the suite has to open after the environment guard is in place. Destruction runs
    // backwards, so the tree goes last.
    TempTree tree;
    EnvironmentGuard environment{tree.path("env")};
    std::string home = tree.makeDir("home");
    EmulatedDecmpfsStore store{tree.root()};
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::now());
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    std::vector<std::string> running;
    std::function<std::vector<std::string>()> openAppPaths = [this] { return running; };
    std::optional<bool> access = true;
    int accessChecks = 0;
    TaskGroup tasks;
    std::shared_ptr<CompressionModel> model;
};

}  // namespace dravik::test
