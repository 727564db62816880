#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "containers/VirtualMachineStorageServicing.h"

namespace dravik::test {

// A virtual-machine service that answers from a script: scans in a queue
// whose last entry repeats, receipts in a queue taken one per removal (an
// empty receipt when none is left), and a gate that holds removals open
// until the test lets them go. Every call is recorded.
//
// Threads: any thread; the calls block only at the gate.
class FakeVirtualMachineService final : public VirtualMachineStorageServicing {
public:
    // `before` runs on the worker just before the receipt is returned, for
    // a test to change the disk as the manager would.
    struct Removal {
        VirtualMachineReceipt receipt;
        std::function<void()> before;
    };

    void scans(std::vector<VirtualMachineScan> scans) {
        std::lock_guard lock(m_mutex);
        m_scans.assign(scans.begin(), scans.end());
    }
    void receipt(VirtualMachineReceipt receipt, std::function<void()> before = {}) {
        std::lock_guard lock(m_mutex);
        m_receipts.push_back({std::move(receipt), std::move(before)});
    }
    void holdRemovals() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void releaseRemovals() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // Blocks until a removal waits at the gate.
    void waitForHeldRemoval() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting > 0; });
    }

    VirtualMachineScan scan(const std::vector<std::string>& extraFolders) const override {
        std::lock_guard lock(m_mutex);
        m_scanFolders.push_back(extraFolders);
        if (m_scans.empty()) return {};
        VirtualMachineScan result = m_scans.front();
        if (m_scans.size() > 1) m_scans.pop_front();
        return result;
    }

    VirtualMachineReceipt remove(const VirtualMachineRemoval& removal) override {
        Removal next;
        {
            std::unique_lock lock(m_mutex);
            m_removed.push_back(removal);
            ++m_waiting;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held; });
            --m_waiting;
            if (!m_receipts.empty()) {
                next = std::move(m_receipts.front());
                m_receipts.pop_front();
            }
        }
        if (next.before) next.before();
        return next.receipt;
    }

    std::vector<std::vector<std::string>> scanFolders() const {
        std::lock_guard lock(m_mutex);
        return m_scanFolders;
    }
    std::vector<VirtualMachineRemoval> removed() const {
        std::lock_guard lock(m_mutex);
        return m_removed;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    mutable std::deque<VirtualMachineScan> m_scans;
    std::deque<Removal> m_receipts;
    mutable std::vector<std::vector<std::string>> m_scanFolders;
    std::vector<VirtualMachineRemoval> m_removed;
    bool m_held = false;
    int m_waiting = 0;
};

}  // namespace dravik::test
