#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/ScanAccessAdvice.h"
#include "core/ScanSnapshot.h"
#include "platform/BackgroundSteps.h"
#include "platform/Uuid.h"

namespace dravik {

// Works out the Full Disk Access advice for a scan result off the main
// thread and hands it back to its owner (the unscanned-locations notice,
// the scan-limitations sheet).
//
// Threads: every call and the `store` callback on the main thread. Each
// refresh runs the resolver on a task thread of its own (it stats files and
// probes protected folders), which hands the answer back through the
// refresher's background steps and ends; it never waits for the main
// thread. A refresh is never cancelled: the last one to finish wins. An
// answer is dropped when the refresher is gone by the time it arrives and
// when it was worked out for a snapshot other than the one last asked about.
class AccessAdviceRefresher {
public:
    // Runs on a task thread; sees the snapshot's identity and dates, not its findings.
    using Resolver = std::function<ScanAccessAdvice(const ScanSnapshot& snapshot)>;

    AccessAdviceRefresher(std::shared_ptr<MainExecutor> executor, Resolver resolver,
                          std::function<void(ScanAccessAdvice)> store);
    ~AccessAdviceRefresher();
    AccessAdviceRefresher(const AccessAdviceRefresher&) = delete;
    AccessAdviceRefresher& operator=(const AccessAdviceRefresher&) = delete;

    // Starts a refresh for `snapshot`, which becomes the one answers must be for.
    void refresh(const ScanSnapshot& snapshot);
    // The snapshot id answers are kept for; none before the first refresh.
    std::optional<Uuid> snapshotID() const;

    // The running system's advice: the storage map's access probe over the
    // live file system, the process start and the privacy database's dates.
    static Resolver liveResolver();
    // Blocks until every refresh started by any refresher has posted its
    // answer (tests, never the main thread of a running application).
    static void waitForWorkers();

private:
    std::shared_ptr<const Resolver> m_resolver;
    std::function<void(ScanAccessAdvice)> m_store;
    std::optional<Uuid> m_snapshotID;
    BackgroundSteps m_steps;
};

}  // namespace dravik
