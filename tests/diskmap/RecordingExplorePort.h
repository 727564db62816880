/*
 * Plays the Explore model for map page tests: the getters return public fields the test sets, and
 * nearly every operation appends a line of text to `calls` in the order it arrives. Two operations
 * also change what the getters answer, the focus path setter and the cleanup switch. Only the
 * focus path setter notifies observers by itself, so after editing a field directly a test calls
 * publish() to make them look again. The observer list is shared between observeChanges, publish
 * and the Observation objects handed out.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diskmap/DiskMapSession.h"
#include "diskmap/ExplorePort.h"

namespace dravik::test {

// An Explore model whose readings the test sets and whose operations it
// records; the map session is a real one the test makes.
class RecordingExplorePort final : public ExplorePort {
public:
    // Keeps a reference only, so the test's session has to outlive the port.
    explicit RecordingExplorePort(DiskMapSession& session) : m_session(session) {}

    StorageVolume volume;
    ScanSnapshot scan;
    bool usable = true;
    std::optional<std::string> focusPath;
    std::optional<Uuid> inspected;
    std::set<Uuid> selected;
    std::set<Uuid> measuring;
    bool idle = true;
    bool emptying = false;
    bool scanning = false;
    bool maintaining = false;
    bool activePlan = false;
    bool volumeReadable = true;
    bool opensAccessSettings = false;
    std::set<std::string> pickable;
    std::map<std::string, ScanCandidate> candidatesAtPaths;
    std::set<std::string> withheldPaths;
    std::vector<std::string> calls;  // every operation, in order

    // Tells the page that the model changed.
    void publish() {
        // Loops over a copy because an observer may add or drop observations while it runs, which
        // could invalidate an iterator into the live map. An observer dropped during the round is
        // still called once from the copy.
        auto observers = m_observers;
        for (const auto& [id, observer] : observers) observer();
    }

    StorageVolume selectedVolume() const override { return volume; }
    ScanSnapshot snapshot() const override { return scan; }
    bool hasUsableResults() const override { return usable; }
    std::optional<std::string> exploreFocusPath() const override { return focusPath; }
    void setExploreFocusPath(std::optional<std::string> path) override {
        // A cleared focus is logged as "setExploreFocusPath nil". The line is built before the
        // path is moved from, and the field is set before publishing so that observers read the
        // new focus.
        calls.push_back("setExploreFocusPath " + path.value_or("nil"));
        focusPath = std::move(path);
        publish();
    }
    // Leaves no line in `calls`; a test checks `inspected` instead.
    void setInspectedCandidateID(std::optional<Uuid> id) override { inspected = id; }
    std::set<Uuid> selectedCandidateIDs() const override { return selected; }
    std::set<Uuid> measuringPickIDs() const override { return measuring; }
    bool cleanupActivityIsIdle() const override { return idle; }
    bool isEmptyingTrash() const override { return emptying; }
    bool isScanning() const override { return scanning; }
    bool maintainIsWorking() const override { return maintaining; }
    bool hasActivePlan() const override { return activePlan; }
    DiskMapSession& diskMapSession() const override { return m_session; }
    bool validateSelectedVolumeForRead() override {
        calls.push_back("validate");
        return volumeReadable;
    }
    void beginManualScan() override { calls.push_back("beginScan manual"); }
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool on) override {
        // Logs how many candidates were passed, not which: two switched on give "setInCleanup 2
        // on".
        calls.push_back("setInCleanup " + std::to_string(candidates.size()) + (on ? " on" : " off"));
        for (const auto& c : candidates) {
            if (on)
                selected.insert(c.id);
            else
                selected.erase(c.id);
        }
        // Counts all candidates passed, including those whose state did not change.
        return static_cast<int>(candidates.size());
    }
    void reveal(const ScanCandidate& c) override { calls.push_back("reveal " + c.path); }
    void openFullDiskAccessSettings() override { calls.push_back("openFullDiskAccess"); }
    bool canOpenFullDiskAccessSettings() const override { return opensAccessSettings; }
    void recordStorageMap(const DiskMapInventorySnapshot&, const StorageSnapshot&) override {
        calls.push_back("recordStorageMap");
    }
    std::function<bool(const ScanCandidate&)> bulkSelectionWithholding() const override {
        // The set is copied into the predicate, so later edits of `withheldPaths` do not reach one
        // already handed out.
        return [paths = withheldPaths](const ScanCandidate& c) { return paths.contains(c.path); };
    }
    bool canPickForCleanup(const std::string& path) const override { return pickable.contains(path); }
    void pickForCleanup(const std::string& path) override { calls.push_back("pick " + path); }
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const override {
        auto it = candidatesAtPaths.find(path);
        return it == candidatesAtPaths.end() ? std::nullopt : std::optional(it->second);
    }
    void emptyTrash() override { calls.push_back("emptyTrash"); }
    bool canUninstall(const std::string&) const override { return false; }
    void uninstall(const std::string& path) override { calls.push_back("uninstall " + path); }
    Observation observeChanges(std::function<void()> changed) const override {
        // Ids only grow and are not reused, so ending an old observation cannot remove a newer
        // observer.
        const int id = ++m_lastID;
        m_observers.emplace(id, std::move(changed));
        // The callback holds `this`, so the port must still exist when it runs.
        return Observation([this, id] { m_observers.erase(id); });
    }

private:
    DiskMapSession& m_session;
    // Mutable because observing is a const operation that still has to register the observer.
    mutable std::map<int, std::function<void()>> m_observers;
    mutable int m_lastID = 0;
};

}  // namespace dravik::test
