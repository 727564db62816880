#include "platform/ChangeJournal.h"

#include <chrono>
#include <memory>
#include <mutex>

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
    // Concurrent first callers wait in call_once for a single start, after which m_recording is
    // read without a lock. A null result is final too: later calls go straight to m_none.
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
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout > 0 ? timeout : 0);
    // The deadline is tested before each event, so a timeout of 0 delivers nothing, not even a
    // closing kHistoryDone.
    for (const auto& e : events)
        if (std::chrono::steady_clock::now() >= deadline || !sink(e.path, e.flags)) break;
}

}  // namespace dravik
