#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/StorageVolume.h"
#include "cleanup/TrashEmptyingResult.h"
#include "core/AppSection.h"
#include "core/CargoBuildFolderAnalysis.h"
#include "core/CleanupPlan.h"
#include "core/CleanupPlanner.h"
#include "core/CleanupRecord.h"
#include "core/FileSystemScanner.h"
#include "core/Observable.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "model/ScanPurpose.h"
#include "model/ScanSelectionPolicy.h"
#include "platform/Uuid.h"

namespace dravik {

// The scanner, cleanup executor and planner of one volume, shared with the
// tasks that use them.
struct VolumeServices {
    std::shared_ptr<FileSystemScanner> scanner;
    std::shared_ptr<FileSystemCleanupExecutor> executor;
    std::shared_ptr<CleanupPlanner> planner;
    // Lists the old build copies of a plan before its review; not owned.
    const CargoBuildFolderAnalyzing* buildFolders = nullptr;
};

// Everything the model knows that belongs to the selected volume: the
// services built for it, its scan and the selection in it, the plan under
// review and the outcome on show, and the bookkeeping of the work on it.
// A change of the selected volume replaces the record whole
// (VolumeSessionSlot::replace), so nothing of one disk survives onto the
// next; a field added here starts over with the others.
struct VolumeSession {
    // What the screens see of the session, published through
    // VolumeSessionSlot, in the order a new session tells their observers.
    struct Published {
        std::optional<TrashEmptyingResult> trashEmptyingResult;
        std::set<Uuid> selectedCandidateIDs;
        // Items picked on the map and still being measured.
        std::set<Uuid> measuringPickIDs;
        std::optional<Uuid> inspectedCandidateID;
        std::optional<Uuid> scheduledCleanupReviewID;
        std::optional<CleanupPlan> activePlan;
        // The plan the review sheet shows (it outlives activePlan to show the outcome).
        std::optional<CleanupPlan> cleanupSheetPlan;
        std::optional<CleanupRecord> latestCleanup;
        std::optional<ScanProgressState> scanProgress;
        std::optional<Uuid> aggressiveMakeRoomSnapshotID;
        std::optional<std::int64_t> requestedMakeRoomTargetBytes;
        bool isRefreshingCleanupResults = false;
        ScanSnapshot snapshot = ScanSnapshot::empty();
    };
    // The bookkeeping of the work on the volume, never published.
    struct Bookkeeping {
        // The volume the services were built for.
        std::string scanVolumeID;
        // None while the volume is not connected.
        VolumeServices services;
        // What the running or last scan is for.
        ScanPurpose scanPurpose = ScanPurpose::manual();
        // The results shown came from a scan of Maintain Mode's own, not
        // from one the person started (or a stored one they saw).
        bool resultsFromMaintainScan = false;
        // The last categories spoken to assistive technologies, so each is announced once.
        std::optional<ScanCategory> lastAnnouncedScanCategory;
        std::optional<ScanCategory> lastAnnouncedCleanupCategory;
        // The person's choices during the running scan, and the selection of the
        // scan before, carried over to a rescan that keeps the selection.
        ScanSelectionPolicy::Overrides scanSelectionOverrides;
        std::optional<ScanSelectionPolicy::PriorSelections> scanPriorSelections;
        // The scan whose automatic refresh was last started.
        std::optional<Uuid> lastCleanupRefreshSnapshotID;
        // The page the review sheet was opened from, to go back to.
        std::optional<AppSection> cleanupReviewOpenedFrom;
        // The plan whose moved items are deleted for good once its run finishes.
        std::optional<Uuid> pendingDeleteForGoodPlanID;
    };

    Published published;
    Bookkeeping bookkeeping;

    // The session of a volume nothing has happened on yet: its empty scan,
    // and the services (none for a volume that is not connected).
    static VolumeSession of(const StorageVolume& volume, VolumeServices services);
    // The empty scan of a volume: never scanned, its storage, and its mount
    // path as root except on the startup volume.
    static ScanSnapshot emptyScan(const StorageVolume& volume);
};

// The selected volume's session as the model holds it for its whole life:
// its bookkeeping, and a published field for each published value of it. A
// field keeps its observers from one session to the next; replace() puts
// every value of a fresh session in place first, then tells the observers
// of every field, in the record's order, so none of them sees a
// half-changed session.
//
// Threads: main thread only. The parts of the model write the published
// fields (which notify) and the bookkeeping through their own operations;
// the selection has one writer of its own, SelectedCandidates.
class VolumeSessionSlot {
public:
    // One published value of the session: an Observable whose value a new
    // session replaces.
    template <class T>
    class Field : public Observable<T> {
    public:
        Field(VolumeSessionSlot& slot, T VolumeSession::Published::*member) {
            slot.m_fields.push_back(Entry{
                [this, member](VolumeSession::Published& fresh) { this->setWithoutTelling(std::move(fresh.*member)); },
                [this] { this->tellObservers(); }});
        }
    };

    explicit VolumeSessionSlot(VolumeSession initial) { adopt(std::move(initial)); }
    VolumeSessionSlot(const VolumeSessionSlot&) = delete;
    VolumeSessionSlot& operator=(const VolumeSessionSlot&) = delete;

    const VolumeSession::Bookkeeping& bookkeeping() const { return m_bookkeeping; }
    VolumeSession::Bookkeeping& bookkeeping() { return m_bookkeeping; }
    const VolumeSession::Bookkeeping* operator->() const { return &m_bookkeeping; }
    VolumeSession::Bookkeeping* operator->() { return &m_bookkeeping; }

    // Swaps in `fresh` whole, then tells every field's observers in order.
    void replace(VolumeSession fresh) {
        adopt(std::move(fresh));
        for (const Entry& field : m_fields) field.tell();
    }

private:
    struct Entry {
        std::function<void(VolumeSession::Published&)> take;
        std::function<void()> tell;
    };
    void adopt(VolumeSession fresh) {
        for (const Entry& field : m_fields) field.take(fresh.published);
        m_bookkeeping = std::move(fresh.bookkeeping);
    }

    static std::vector<Entry> withRoomFor(std::size_t count) {
        std::vector<Entry> fields;
        fields.reserve(count);
        return fields;
    }

    // In declaration order. Room for the fields below (count them when one is
    // added), so that building the slot once per model moves none of them.
    std::vector<Entry> m_fields = withRoomFor(13);
    VolumeSession::Bookkeeping m_bookkeeping;

public:
    using P = VolumeSession::Published;
    Field<std::optional<TrashEmptyingResult>> trashEmptyingResult{*this, &P::trashEmptyingResult};

    // Written by SelectedCandidates alone.
    const Observable<std::set<Uuid>>& selectedCandidateIDs() const { return m_selectedCandidateIDs; }

private:
    friend class SelectedCandidates;
    Field<std::set<Uuid>> m_selectedCandidateIDs{*this, &P::selectedCandidateIDs};

public:
    Field<std::set<Uuid>> measuringPickIDs{*this, &P::measuringPickIDs};
    Field<std::optional<Uuid>> inspectedCandidateID{*this, &P::inspectedCandidateID};
    Field<std::optional<Uuid>> scheduledCleanupReviewID{*this, &P::scheduledCleanupReviewID};
    Field<std::optional<CleanupPlan>> activePlan{*this, &P::activePlan};
    Field<std::optional<CleanupPlan>> cleanupSheetPlan{*this, &P::cleanupSheetPlan};
    Field<std::optional<CleanupRecord>> latestCleanup{*this, &P::latestCleanup};
    Field<std::optional<ScanProgressState>> scanProgress{*this, &P::scanProgress};
    Field<std::optional<Uuid>> aggressiveMakeRoomSnapshotID{*this, &P::aggressiveMakeRoomSnapshotID};
    Field<std::optional<std::int64_t>> requestedMakeRoomTargetBytes{*this, &P::requestedMakeRoomTargetBytes};
    Field<bool> isRefreshingCleanupResults{*this, &P::isRefreshingCleanupResults};
    Field<ScanSnapshot> snapshot{*this, &P::snapshot};
};

}  // namespace dravik
