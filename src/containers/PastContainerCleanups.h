#pragma once

#include <memory>
#include <vector>

#include "containers/ContainerActivity.h"
#include "containers/ContainerCleanupReceipt.h"
#include "core/Observable.h"

namespace dravik {

class UserDefaults;

// The receipts of past container cleanups: restored from the defaults when
// the model is made (an interrupted cleanup's receipt finished there),
// stored at each change, and the running cleanup's checkpoint.
//
// Threads: main thread only; it starts nothing and reads and writes the
// defaults there.
class PastContainerCleanups {
public:
    static constexpr const char* kQuitBeforeFinishing =
        "Dravik quit before this cleanup finished. Only the changes listed here were confirmed. Analyze again to "
        "see the rest.";

    // `defaults`: the store of the receipts; without one nothing is restored
    // or saved.
    PastContainerCleanups(std::shared_ptr<UserDefaults> defaults, const ContainerActivity& activity);
    PastContainerCleanups(const PastContainerCleanups&) = delete;
    PastContainerCleanups& operator=(const PastContainerCleanups&) = delete;

    const Observable<std::vector<ContainerCleanupReceipt>>& receipts() const { return m_receipts; }
    // Restores the receipts and finishes an interrupted cleanup's receipt.
    void restore();
    // Puts the receipt first (at most 30 kept), stores the list and drops
    // the interrupted cleanup's receipt.
    void save(const ContainerCleanupReceipt& receipt);
    // Forgets the receipts and their stored list, unless work shows its
    // status (a running cleanup's receipt is not cleared under it). The
    // interrupted cleanup's receipt stays.
    void clearReceipts();
    // Stores the running cleanup's receipt under the unfinished key.
    void storeCheckpoint(const ContainerCleanupReceipt& receipt);

private:
    std::shared_ptr<UserDefaults> m_defaults;
    const ContainerActivity& m_activity;
    Observable<std::vector<ContainerCleanupReceipt>> m_receipts;
};

}  // namespace dravik
