/*
 * Each refresh notes the snapshot's id, gives a task a small copy of the snapshot, and passes the
 * task's answer to m_store only if that id is still the noted one. The tasks of all refreshers
 * share one group, which is what waitForWorkers waits on.
 */
#include "screens/clean/AccessAdviceRefresher.h"

#include "diskmap/DiskMapAccessProbe.h"
#include "diskmap/DiskScanSystem.h"

namespace dravik {

namespace {
// Refreshes are short and never cancelled; one group for them all, so that
// a refresher that goes away leaves nothing to wait for.
TaskGroup& refreshTasks() {
    static TaskGroup tasks;
    return tasks;
}
}  // namespace

AccessAdviceRefresher::AccessAdviceRefresher(std::shared_ptr<MainExecutor> executor, Resolver resolver,
                                             std::function<void(ScanAccessAdvice)> store)
    : m_resolver(std::make_shared<const Resolver>(std::move(resolver))),
      m_store(std::move(store)),
      m_steps(std::move(executor), refreshTasks()) {}

AccessAdviceRefresher::~AccessAdviceRefresher() = default;

std::optional<Uuid> AccessAdviceRefresher::snapshotID() const { return m_snapshotID; }

void AccessAdviceRefresher::refresh(const ScanSnapshot& snapshot) {
    m_snapshotID = snapshot.id;
    // Candidates are left out, so the task neither copies them nor refers to a snapshot the caller
    // may change or destroy.
    ScanSnapshot identity;
    identity.id = snapshot.id;
    identity.startedAt = snapshot.startedAt;
    identity.completedAt = snapshot.completedAt;
    identity.status = snapshot.status;
    identity.volumeID = snapshot.volumeID;
    identity.volumeRootPath = snapshot.volumeRootPath;
    // The work captures the shared resolver and not this, so it can outlive the refresher. The
    // second function does use this; m_steps is declared last and so is destroyed before the
    // members that function reads.
    m_steps.run([resolver = m_resolver, identity = std::move(identity)] { return (*resolver)(identity); },
                [this, id = snapshot.id](ScanAccessAdvice advice) {
                    if (m_snapshotID == id) m_store(advice);
                });
}

AccessAdviceRefresher::Resolver AccessAdviceRefresher::liveResolver() {
    return [](const ScanSnapshot& snapshot) {
        static const DiskScanSystem system = DiskScanSystem::live();
        ScanAccessAdvice::Sources sources;
        sources.accessLevel = [](const std::string& folder) { return DiskMapAccessProbe(system).current(folder); };
        return ScanAccessAdvice::current(snapshot, sources);
    };
}

void AccessAdviceRefresher::waitForWorkers() { refreshTasks().waitUntilIdle(); }

}  // namespace dravik
