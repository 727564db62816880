#pragma once

#include <memory>

#include "containers/ContainerActivity.h"
#include "containers/ContainerAnalysis.h"
#include "containers/ContainerCleanupJob.h"
#include "containers/ContainerEngineWatch.h"
#include "containers/ContainerLeftovers.h"
#include "containers/ContainerModelSteps.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/PastContainerCleanups.h"
#include "containers/VirtualMachineStorageModel.h"
#include "platform/AccessibilityAnnouncing.h"
#include "platform/BackgroundTask.h"

namespace dravik {

class AppRegistry;
class Clock;
class MainExecutor;
class UserDefaults;
class Workspace;

// The model behind the container part of the Containers & VMs screen, as
// the screen holds it: the parts below, each the owner of one concern with
// its own state, operations and threading contract (see its header), made
// once and wired together here. It holds no logic beyond that wiring.
//
//   activity()         the work under way, its status, the error and action issue, the plan under review
//   engineWatch()      the engines, the selected one, their disk images, availability and the app watch
//   analysis()         the selected engine's analysis, the ticks, starting and stopping OrbStack
//   cleanupJob()       the review, the cleanup run, restoring a registry, the wait at quit
//   pastCleanups()     the receipts of past cleanups and the running one's checkpoint
//   leftovers()        the disk images of engines whose app is gone
//   virtualMachines()  the virtual-machine half of the screen
//
// Threads and ownership: main thread only; no method blocks. Every part's
// chains of service calls run as jobs of their own on the workers of
// tasks() (side by side, never one queue that a long call would block) and
// hold the whole model until their last step, which runs on the main
// thread; the cleanup job is one job that waits for its main-thread steps
// (see ContainerCleanupJob.h). Releasing the model ends the availability
// watch and cancels the chains' workers; it neither cancels nor joins a
// running cleanup, which holds the model itself.
class ContainerStorageModel : public std::enable_shared_from_this<ContainerStorageModel> {
public:
    using Work = ContainerActivity::Work;
    template <class T>
    using EngineMap = ContainerEngineWatch::EngineMap<T>;
    using Probe = ContainerEngineWatch::Probe;
    using LocalData = ContainerEngineWatch::LocalData;

    // What the model uses besides the service; the running system's by default.
    struct Environment {
        std::shared_ptr<MainExecutor> executor;  // required
        std::shared_ptr<Clock> clock;            // required: wall time and the watch's sleeps
        const AppRegistry* apps = nullptr;       // the system's when null; outlives the model
        Workspace* workspace = nullptr;          // the system's when null; outlives the model
        // The virtual-machine half of the screen; one over the person's
        // managers, with the same defaults, executor and clock, when null.
        std::shared_ptr<VirtualMachineStorageModel> virtualMachines;
        // Told how a cleanup ended; nothing is announced when null.
        std::shared_ptr<AccessibilityAnnouncing> announcer;
    };

    // `defaults`: the store of the receipts; without one nothing is restored
    // or saved. Restores the receipts and finishes an interrupted cleanup's
    // receipt; starts no work.
    static std::shared_ptr<ContainerStorageModel> create(std::shared_ptr<ContainerStorageServicing> service,
                                                         std::shared_ptr<UserDefaults> defaults,
                                                         Environment environment);
    ~ContainerStorageModel();
    ContainerStorageModel(const ContainerStorageModel&) = delete;
    ContainerStorageModel& operator=(const ContainerStorageModel&) = delete;

    // --- The parts ------------------------------------------------------------------
    ContainerActivity& activity() { return m_activity; }
    const ContainerActivity& activity() const { return m_activity; }
    ContainerEngineWatch& engineWatch() { return *m_engineWatch; }
    const ContainerEngineWatch& engineWatch() const { return *m_engineWatch; }
    ContainerAnalysis& analysis() { return *m_analysis; }
    const ContainerAnalysis& analysis() const { return *m_analysis; }
    ContainerCleanupJob& cleanupJob() { return *m_cleanupJob; }
    const ContainerCleanupJob& cleanupJob() const { return *m_cleanupJob; }
    PastContainerCleanups& pastCleanups() { return *m_pastCleanups; }
    const PastContainerCleanups& pastCleanups() const { return *m_pastCleanups; }
    ContainerLeftovers& leftovers() { return *m_leftovers; }
    const ContainerLeftovers& leftovers() const { return *m_leftovers; }
    VirtualMachineStorageModel& virtualMachines() { return *m_virtualMachines; }
    const VirtualMachineStorageModel& virtualMachines() const { return *m_virtualMachines; }

    const ContainerStorageServicing& service() const { return *m_service; }
    // The workers of the model's chains, for tests and an orderly shutdown.
    const TaskGroup& tasks() const { return m_tasks; }
    const std::shared_ptr<MainExecutor>& mainExecutor() const { return m_executor; }

private:
    ContainerStorageModel(std::shared_ptr<ContainerStorageServicing> service, std::shared_ptr<UserDefaults> defaults,
                          Environment environment);

    std::shared_ptr<ContainerStorageServicing> m_service;
    std::shared_ptr<MainExecutor> m_executor;
    TaskGroup m_tasks;  // the chains' workers
    ContainerModelHold m_hold;
    ContainerServiceSteps m_calls;
    std::shared_ptr<VirtualMachineStorageModel> m_virtualMachines;

    ContainerActivity m_activity;
    std::unique_ptr<ContainerEngineWatch> m_engineWatch;
    std::unique_ptr<ContainerAnalysis> m_analysis;
    std::unique_ptr<PastContainerCleanups> m_pastCleanups;
    std::unique_ptr<ContainerLeftovers> m_leftovers;
    std::unique_ptr<ContainerCleanupJob> m_cleanupJob;
};

}  // namespace dravik
