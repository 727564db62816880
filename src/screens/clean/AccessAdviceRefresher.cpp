#include "screens/clean/AccessAdviceRefresher.h"

#include "diskmap/DiskMapAccessProbe.h"
#include "diskmap/DiskScanSystem.h"
#include "platform/MainExecutor.h"

namespace dravik {

namespace {
// Refreshes are short and never cancelled; one group for them all, so that
// a refresher that goes away leaves nothing to wait for.
TaskGroup& refreshTasks() {
    static TaskGroup tasks;
    return tasks;
}
}  // namespace

struct AccessAdviceRefresher::State {
    std::function<void(ScanAccessAdvice)> store;
    std::optional<Uuid> snapshotID;
};

AccessAdviceRefresher::AccessAdviceRefresher(std::shared_ptr<MainExecutor> executor, Resolver resolver,
                                             std::function<void(ScanAccessAdvice)> store)
    : m_executor(std::move(executor)),
      m_resolver(std::make_shared<const Resolver>(std::move(resolver))),
      m_state(std::make_shared<State>(State{std::move(store), std::nullopt})) {}

AccessAdviceRefresher::~AccessAdviceRefresher() = default;

std::optional<Uuid> AccessAdviceRefresher::snapshotID() const { return m_state->snapshotID; }

void AccessAdviceRefresher::refresh(const ScanSnapshot& snapshot) {
    m_state->snapshotID = snapshot.id;
    ScanSnapshot identity;
    identity.id = snapshot.id;
    identity.startedAt = snapshot.startedAt;
    identity.completedAt = snapshot.completedAt;
    identity.status = snapshot.status;
    identity.volumeID = snapshot.volumeID;
    identity.volumeRootPath = snapshot.volumeRootPath;
    refreshTasks().launch([resolver = m_resolver, executor = m_executor, weak = std::weak_ptr<State>(m_state),
                           identity = std::move(identity)](std::stop_token) {
        const ScanAccessAdvice advice = (*resolver)(identity);
        executor->post([weak, advice, id = identity.id] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || state->snapshotID != id) return;
            state->store(advice);
        });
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
