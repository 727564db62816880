/*
 * Lets tests drive the receipts page without the model. The receipts, the selected id and the
 * volume together decide which receipts are listed and which one is shown, worked out afresh at
 * each read. Actions are noted in calls, and some also keep their arguments in fields of their
 * own. Changing the selection tells the observers by itself; after editing other fields a test has
 * to call notify.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CleanupSheetFixtures.h"
#include "screens/cleanup/CleanupReceiptsPort.h"

namespace dravik::test {

// The receipts page's port as plain fields a test sets, with the model's
// own rules for which receipts a volume lists; it records every call and
// tells its observers on notify() (which also counts as a change of the
// receipts).
class RecordingReceiptsPort final : public CleanupReceiptsPort {
public:
    // The pointers lead into the receipts vector, so adding or removing receipts can leave them
    // dangling. A receipt without a volume id is listed only for the startup disk.
    std::vector<const CleanupRecord*> selectedVolumeHistory() const override {
        std::vector<const CleanupRecord*> shown;
        for (const CleanupRecord& r : receipts)
            if (r.volumeID ? *r.volumeID == volume.id : volume.isStartup) shown.push_back(&r);
        return shown;
    }
    const CleanupRecord* selectedHistoryRecord() const override {
        // The selected id counts only if its receipt is listed for the current volume. Otherwise
        // the first listed receipt is used, and null is returned when there is none.
        const auto shown = selectedVolumeHistory();
        if (shown.empty()) return nullptr;
        if (selectedID)
            for (const CleanupRecord* r : shown)
                if (r->id == *selectedID) return r;
        return shown.front();
    }
    const std::optional<Uuid>& selectedHistoryID() const override { return selectedID; }
    std::uint64_t historyVersion() const override { return version; }
    const StorageVolume& selectedVolume() const override { return volume; }
    bool isVolumeConnected(const CleanupRecord&) const override { return connected; }
    bool isScanning() const override { return scanning; }
    CleanupActivity cleanupActivity() const override { return activity; }

    void setSelectedHistoryID(std::optional<Uuid> id) override {
        calls.push_back("select");
        selectedID = id;
        // Comes after the id is stored, so that observers read the new selection.
        notify();
    }
    void setSection(AppSection s) override {
        calls.push_back("section");
        section = s;
    }
    void openTrash(const CleanupRecord& record) override {
        calls.push_back("openTrash");
        trashOpenedFor = record.id;
    }
    void restore(const CleanupRecord& record, std::optional<Uuid> only) override {
        calls.push_back("restore");
        // Keeps the optional as it was passed, so a test can tell a restore of one item from a
        // call that named none.
        restored.emplace_back(record.id, only);
    }
    Observation observe(std::function<void()> changed) const override {
        const int id = ++m_nextID;
        m_observers[id] = std::move(changed);
        // The callback captures this port, so the port must outlive the Observation it returns.
        return Observation([this, id] { m_observers.erase(id); });
    }
    void notify() {
        ++version;
        // Loops over a copy, because an observer may add or remove observers while it runs, which
        // could break a loop over the map itself. One that is removed midway is still called in
        // this round.
        auto observers = m_observers;
        for (auto& [id, observer] : observers) observer();
    }

    std::vector<CleanupRecord> receipts;
    std::optional<Uuid> selectedID;
    std::uint64_t version = 1;
    StorageVolume volume = startupDisk();
    bool connected = true;
    bool scanning = false;
    CleanupActivity activity = CleanupActivity::idle;

    std::vector<std::string> calls;
    std::optional<AppSection> section;
    std::optional<Uuid> trashOpenedFor;
    std::vector<std::pair<Uuid, std::optional<Uuid>>> restored;

private:
    // Keyed by a rising number, so observers are called in the order they registered. Mutable
    // because observe is const.
    mutable std::map<int, std::function<void()>> m_observers;
    mutable int m_nextID = 0;
};

}  // namespace dravik::test
