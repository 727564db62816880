#include "platform/ChangeJournal.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/linux/FanotifyChangeJournal.h"

namespace dravik {
namespace {

class NoHistoryChangeJournal final : public ChangeJournal {
public:
    std::uint64_t currentEventID() const override { return 0; }
    bool replay(std::uint64_t, const std::string&, double, const Sink&) const override { return false; }
};

// Starts the notification journal on first use; without the privileges
// it needs, behaves as a journal with no history.
class SystemChangeJournal final : public ChangeJournal {
public:
    std::uint64_t currentEventID() const override { return journal().currentEventID(); }
    void watch(const std::string& root) const override { journal().watch(root); }
    bool replay(std::uint64_t since, const std::string& root, double timeout, const Sink& sink) const override {
        return journal().replay(since, root, timeout, sink);
    }

private:
    const ChangeJournal& journal() const {
        std::call_once(m_started, [this] { m_recording = FanotifyChangeJournal::start(); });
        if (m_recording) return *m_recording;
        return m_none;
    }

    mutable std::once_flag m_started;
    mutable std::unique_ptr<FanotifyChangeJournal> m_recording;  // set once, under m_started
    NoHistoryChangeJournal m_none;
};

}  // namespace

const ChangeJournal& ChangeJournal::system() {
    static const SystemChangeJournal journal;
    return journal;
}

void ChangeJournal::deliver(std::vector<ReplayedEvent> events, double timeout, const Sink& sink) {
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;  // guarded by mutex
    std::jthread delivery([&](std::stop_token stop) {
        for (const auto& e : events) {
            if (stop.stop_requested() || !sink(e.path, e.flags)) break;
        }
        std::lock_guard guard(mutex);
        over = true;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::duration<double>(timeout > 0 ? timeout : 0), [&] { return over; });
    lock.unlock();
    // A sink still running is waited for: the caller's state must outlive it.
    delivery.request_stop();
    delivery.join();
}

}  // namespace dravik
