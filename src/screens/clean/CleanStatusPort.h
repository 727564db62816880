#pragma once

#include <functional>
#include <optional>
#include <set>

#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "core/ScanCategory.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "screens/clean/CompletionCardPresentation.h"

namespace dravik {

// What the scan and cleanup status cards read and do, on the Clean and
// Make Room pages alike: the running scan's card, the unscanned-locations
// notice and its sheet, and the card after a cleanup. The application's is
// CleanStatusModelAdapter over the central model.
//
// Threads: main thread only.
class CleanStatusPort {
public:
    virtual ~CleanStatusPort() = default;

    virtual const ScanSnapshot& snapshot() const = 0;
    virtual const std::optional<ScanProgressState>& scanProgress() const = 0;
    virtual bool selectedVolumeIsStartup() const = 0;
    virtual std::set<ScanCategory> excludedCategories() const = 0;
    // The completion card's inputs for the latest cleanup; none without one.
    virtual std::optional<CompletionCardInputs> completionInputs() const = 0;

    virtual void stopScan() = 0;
    // A manual scan of the selected disk, when it can still be read.
    virtual void scanAgain() = 0;
    virtual void openFullDiskAccessSettings() = 0;
    // Whether the desktop has a page that grants folder access.
    virtual bool canOpenFullDiskAccessSettings() const = 0;
    virtual void relaunchApp() = 0;
    virtual void emptyTrash() = 0;
    virtual void undo(const CleanupRecord& record) = 0;
    virtual void showReceipt(const Uuid& recordID) = 0;
    virtual void dismissCleanupCompletion() = 0;

    // Calls `changed` after any value the model publishes changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
