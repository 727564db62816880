#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "containers/FolderPicking.h"
#include "containers/TaskCompletion.h"
#include "containers/VirtualMachineStorage.h"
#include "containers/VirtualMachineStorageServicing.h"
#include "core/Observable.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/TrashedItem.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"

namespace dravik {

class Clock;
class MainExecutor;
class UserDefaults;

// The model of the virtual-machine half of the Containers & VMs screen: the
// last scan, how much each machine grew or shrank since an earlier
// analysis, the one removal under review, the receipts of removals and the
// person's extra folders.
//
// Threads: main thread only; no method blocks. Each service call runs as a
// job on a worker thread of the model's task group and posts its result
// back through the main executor. A job holds the model until its result
// has been handled, so a removal outlives an owner that lets go of the
// model; nothing is ever cancelled. `working` keeps analyses and removals
// from overlapping.
class VirtualMachineStorageModel : public std::enable_shared_from_this<VirtualMachineStorageModel> {
public:
    static constexpr const char* kReceiptsKey = "vmCleanupReceipts";
    static constexpr const char* kBaselineKey = "vmStorageBaseline";
    static constexpr std::size_t kReceiptLimit = 30;
    static constexpr const char* kFolderMessage =
        "Choose folders containing virtual machines or virtual disks, including storage on external drives.";
    static constexpr const char* kFolderButton = "Analyze folders";

    struct Dependencies {
        // The real service over the person's home and the local runner when null.
        std::shared_ptr<VirtualMachineStorageServicing> service;
        std::shared_ptr<UserDefaults> defaults;  // nothing is read or stored without one
        std::shared_ptr<MainExecutor> executor;  // required
        std::shared_ptr<FolderPicking> folderPicker;  // addFolder() does nothing without one
        std::shared_ptr<Clock> clock;  // the system's when null: the age of a review
    };

    // Restores the stored receipts; starts no work.
    static std::shared_ptr<VirtualMachineStorageModel> create(Dependencies dependencies);
    VirtualMachineStorageModel(const VirtualMachineStorageModel&) = delete;
    VirtualMachineStorageModel& operator=(const VirtualMachineStorageModel&) = delete;

    const Observable<std::optional<VirtualMachineScan>>& scan() const { return m_scan; }
    const Observable<bool>& working() const { return m_working; }
    const Observable<std::optional<VirtualMachineRemoval>>& plan() const { return m_plan; }
    const Observable<std::optional<std::string>>& error() const { return m_error; }
    const Observable<std::vector<VirtualMachineReceipt>>& receipts() const { return m_receipts; }
    // Per machine id: allocated bytes now minus those of an earlier analysis.
    const Observable<std::map<std::string, std::int64_t>>& changes() const { return m_changes; }
    // Sent after every publication of the values above.
    const Observable<std::uint64_t>& updates() const { return m_updates; }
    // The end of the removal that runs now; null when none runs.
    const std::shared_ptr<TaskCompletion>& removalTask() const { return m_removalTask; }
    const std::set<std::string>& folders() const { return m_folders; }
    // The workers of the model's jobs, for tests and an orderly shutdown.
    const TaskGroup& tasks() const { return m_tasks; }

    // Set by the central model: told which files a removal deleted or moved,
    // what went to the Trash, and which paths a removal is about to change
    // (the function returned runs once the removal and its rescan are over).
    std::function<void(const std::vector<DiskMapMove>&)> onDiskChange;
    std::function<void(const std::vector<TrashedItem>&)> onTrashed;
    std::function<std::function<void()>(const std::vector<std::string>&)> onDiskChangeStarting;

    // Each does nothing while `working`.
    void analyze();
    // Opens a review of `machine`, or sets `error` when it may not be removed.
    void review(const VirtualMachineStorage& machine);
    // Runs the removal under review; any other removal is ignored.
    void remove(const VirtualMachineRemoval& removal);
    // Asks for extra folders and analyses with them; a cancel changes nothing.
    void addFolder();
    // For the screen's two-way bindings: the sheet closed, the message dismissed.
    void setPlan(std::nullopt_t);
    void clearError();

    // What a removal of `machine` did to the disk: one move per covered
    // path, to `trashedTo` (nothing for a deletion); the machine's bytes
    // when there is one path, 0 for each of several.
    static std::vector<DiskMapMove> moves(const VirtualMachineStorage& machine,
                                          const std::optional<std::string>& trashedTo);

private:
    explicit VirtualMachineStorageModel(Dependencies dependencies);
    void restoreReceipts();
    std::map<std::string, std::int64_t> readBaseline() const;
    void finishAnalysis(VirtualMachineScan result);
    void finishRemoval(const VirtualMachineStorage& machine, const VirtualMachineReceipt& receipt,
                       std::function<void()> end);
    void endRemoval(VirtualMachineScan result, std::function<void()> end);
    void storeReceipts();
    void publish();

    // Runs `call` with the service on a worker and `then` with its result on
    // the main thread, holding the model in between.
    template <class Result, class Call, class Then>
    void onService(Call call, Then then);

    std::shared_ptr<VirtualMachineStorageServicing> m_service;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<FolderPicking> m_folderPicker;
    std::shared_ptr<Clock> m_clock;
    TaskGroup m_tasks;
    BackgroundSteps m_steps{m_executor, m_tasks};

    Observable<std::optional<VirtualMachineScan>> m_scan;
    Observable<bool> m_working{false};
    Observable<std::optional<VirtualMachineRemoval>> m_plan;
    Observable<std::optional<std::string>> m_error;
    Observable<std::vector<VirtualMachineReceipt>> m_receipts;
    Observable<std::map<std::string, std::int64_t>> m_changes;
    Observable<std::uint64_t> m_updates{0};
    std::shared_ptr<TaskCompletion> m_removalTask;
    std::set<std::string> m_folders;
};

}  // namespace dravik
