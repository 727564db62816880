/*
 * Builds the plans, receipts, disk and build copies that the cleanup sheet tests feed in, and
 * stands in for the two interfaces the sheet reads from. A test sets public fields on the port,
 * calls notify() to announce the change, and then reads the recorded calls to see which operations
 * ran and in what order. The agent source works alike, but it has room for one observer and
 * records nothing. Setting a field announces nothing by itself, so a test whose observers should
 * react must call notify() afterwards.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screens/cleanup/CleanupScreensPort.h"
#include "screens/cleanup/CleanupSheetAgentSource.h"
#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik::test {

// Both ids are fresh on each call, so two items built with the same name and size still differ by
// id.
inline CleanupPlanItem planItem(std::string name, std::int64_t size, ScanCategory category = ScanCategory::caches,
                                SafetyLevel safety = SafetyLevel::safe) {
    CleanupPlanItem item;
    item.id = Uuid::random();
    item.candidateID = Uuid::random();
    item.displayName = name;
    item.path = "/home/me/Library/Caches/" + name;
    item.category = category;
    item.expectedSize = size;
    item.safety = safety;
    item.impact = "Rebuilt when needed.";
    return item;
}

// A plan of `sizes.size()` cache items named "Item 0", "Item 1", ….
inline CleanupPlan planOf(const std::vector<std::int64_t>& sizes) {
    CleanupPlan plan;
    plan.id = Uuid::random();
    for (std::size_t i = 0; i < sizes.size(); ++i) plan.items.push_back(planItem("Item " + std::to_string(i), sizes[i]));
    return plan;
}

// The moved total is taken as given rather than summed from the items, so a caller that wants the
// two to agree must pass the matching number. Recovery items get ids of their own, and the link
// back to the plan is planID.
inline CleanupRecord receiptOf(const CleanupPlan& plan, std::int64_t movedBytes) {
    CleanupRecord record;
    record.id = Uuid::random();
    record.planID = plan.id;
    record.movedBytes = movedBytes;
    record.recoveryState = RecoveryState::available;
    for (const CleanupPlanItem& item : plan.items) {
        RecoveryItem r;
        r.id = Uuid::random();
        r.displayName = item.displayName;
        r.originalPath = item.path;
        r.size = item.expectedSize;
        record.recoveryItems.push_back(r);
    }
    return record;
}

// The defaults leave a quarter of the disk free: 250 GB of 1,000 GB.
inline StorageVolume startupDisk(std::int64_t total = 1'000'000'000'000, std::int64_t available = 250'000'000'000) {
    StorageVolume v;
    v.id = "startup";
    v.name = "Computer";
    v.mountPath = "/";
    v.total = total;
    v.available = available;
    v.isStartup = true;
    v.isWritable = true;
    return v;
}

// Makes one entry per number, all with the same path, so the entries differ in bytes alone. An
// empty list gives a copy without entries.
inline BuildCopy buildCopy(std::string crate, std::vector<std::int64_t> entryBytes) {
    BuildCopy copy;
    copy.crate = crate;
    copy.profile = "debug";
    copy.key = "debug/" + crate;
    for (std::int64_t bytes : entryBytes) {
        BuildCopy::Entry entry;
        entry.path = "debug/deps/" + crate;
        entry.bytes = bytes;
        entry.files = 1;
        copy.entries.push_back(entry);
    }
    return copy;
}

// The cleanup screens' port as plain fields a test sets; it records the
// sheet's calls and tells its observers on notify().
class RecordingCleanupScreensPort final : public CleanupScreensPort {
public:
    // The getters read the fields directly, so an assignment shows on the next read even before
    // notify() is called. Tests use that to change a receipt behind the sheet's back.
    const std::optional<CleanupPlan>& activePlan() const override { return active; }
    const std::optional<CleanupRecord>& latestCleanup() const override { return latest; }
    CleanupActivity cleanupActivity() const override { return activity; }
    const std::optional<TrashEmptyingResult>& trashEmptyingResult() const override { return emptying; }
    const std::optional<CleanupProgressState>& cleanupProgress() const override { return progress; }
    const StorageVolume& selectedVolume() const override { return volume; }
    const std::vector<CleanupRecord>& history() const override { return receipts; }
    const std::optional<FreeSpaceFloorReview>& floorReview() const override { return floor; }
    std::optional<CleanupPlan> presentedCleanupSheetPlan() const override { return presented; }
    bool isScanning() const override { return scanning; }
    bool maintainIsWorking() const override { return maintainWorking; }
    bool canExecute(const CleanupPlan&) const override { return executable; }
    bool isVolumeConnected(const CleanupRecord&) const override { return connected; }
    void closeCleanupSheet() override {
        ++closeCalls;
        calls.push_back("close");
        // Runs after the call is recorded, so "close" is already in the list even if the callback
        // destroys the sheet.
        if (onClose) onClose();
    }
    // Operations are recorded and nothing more: activity, active and latest stay as they were, and
    // the test has to move them to the next state itself.
    void executeActivePlan(bool deleteForGoodAfter) override {
        calls.push_back(deleteForGoodAfter ? "execute(true)" : "execute(false)");
    }
    void cancelCleanup() override { calls.push_back("cancel"); }
    void restore(const CleanupRecord& record) override { calls.push_back("restore(" + record.id.string() + ")"); }
    void emptyTrash() override { calls.push_back("emptyTrash"); }
    void deleteCleanupForGood(const CleanupRecord& record) override {
        calls.push_back("deleteForGood(" + record.id.string() + ")");
    }
    void showCleanupHistory(std::optional<Uuid> recordID) override {
        calls.push_back("showHistory(" + (recordID ? recordID->string() : std::string("none")) + ")");
    }
    Observation observe(std::function<void()> changed) const override {
        // Each observer gets its own key, so ending one observation leaves the others in place.
        // The closure below captures this port and must not run after the port is gone.
        const int id = ++m_nextID;
        m_observers[id] = std::move(changed);
        return Observation([this, id] { m_observers.erase(id); });
    }
    void notify() {
        // Iterates over a copy because an observer may add or end observations while it runs, and
        // erasing the current entry would invalidate the loop's iterator.
        auto observers = m_observers;
        for (auto& [id, observer] : observers) observer();
    }

    std::optional<CleanupPlan> active;
    std::optional<CleanupRecord> latest;
    CleanupActivity activity = CleanupActivity::idle;
    std::optional<TrashEmptyingResult> emptying;
    std::optional<CleanupProgressState> progress;
    StorageVolume volume = startupDisk();
    std::vector<CleanupRecord> receipts;
    std::optional<FreeSpaceFloorReview> floor;
    std::optional<CleanupPlan> presented;
    bool scanning = false;
    bool maintainWorking = false;
    bool executable = true;
    bool connected = true;
    int closeCalls = 0;
    // Every operation called, in order ("close", "execute(true)", "restore(<id>)", …).
    std::vector<std::string> calls;
    // Runs inside closeCleanupSheet(), as a window taking the sheet away would.
    std::function<void()> onClose;

private:
    mutable std::map<int, std::function<void()>> m_observers;
    mutable int m_nextID = 0;
};

// An agent source a test fills in.
class FixedAgentSource final : public CleanupSheetAgentSource {
public:
    CleanupSheetAgentValues values(const Uuid&) const override { return agent; }
    Observation observe(std::function<void()> changed) override {
        // There is a single slot, so a second call replaces the first observer.
        m_changed = std::move(changed);
        return Observation([this] { m_changed = nullptr; });
    }
    void notify() {
        if (m_changed) m_changed();
    }
    CleanupSheetAgentValues agent;

private:
    std::function<void()> m_changed;
};

}  // namespace dravik::test
