#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/TrashService.h"

namespace dravik::test {

// Moves for real, but each move waits until the test lets one through.
class GatedTrash final : public TrashService {
public:
    std::optional<std::string> trashItem(const std::string& item,
                                         const std::optional<std::string>& volumeRoot) override {
        {
            std::unique_lock lock(m_mutex);
            ++m_arrived;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_permits > 0; });
            --m_permits;
        }
        return TrashService::system().trashItem(item, volumeRoot);
    }
    void permit(int count = 1) {
        std::lock_guard lock(m_mutex);
        m_permits += count;
        m_changed.notify_all();
    }
    // How many moves have reached the gate so far.
    int arrivals() {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }
    // Waits until the `n`th move is waiting (or has passed).
    bool waitForArrival(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrived >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_permits = 0;
};

}  // namespace dravik::test
