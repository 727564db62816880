#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "diskmap/DiskChangeSet.h"
#include "platform/ChangeJournal.h"

namespace dravik {

// What changed below a volume root since an event id, from the platform's
// event history, as a change set; nothing whenever the history cannot be
// trusted (none, dropped or wrapped events, a changed root, too many paths,
// no end within the time-out), which tells the caller to rescan everything.
class FSEventsChangeJournal {
public:
    // Beyond this many changed paths a full rescan is cheaper than matching.
    static constexpr std::size_t kMaxPaths = 200000;

    // The state of one replay. receive() may run on another thread than
    // wait() (one of the journal's); both under the collector's lock.
    class Collector {
    public:
        void receive(const std::optional<std::string>& path, std::uint32_t flags);
        // Once: waits at most `timeout` seconds for the end of the history;
        // the changes when it ended and stayed reliable, else nothing.
        std::optional<DiskChangeSet> wait(double timeout);
        bool isFinished() const;

    private:
        void finish();  // under m_lock

        mutable std::mutex m_lock;
        std::condition_variable m_completion;
        DiskChangeSet m_changes;  // guarded by m_lock
        bool m_reliable = true;   // guarded by m_lock
        bool m_finished = false;  // guarded by m_lock
    };

    // `journal` outlives this object.
    explicit FSEventsChangeJournal(const ChangeJournal& journal = ChangeJournal::system()) : m_journal(journal) {}

    // The changes below `under` since event `since`. Blocks the calling
    // thread for at most `timeout` seconds and the replay's shutdown.
    std::optional<DiskChangeSet> changedPaths(std::uint64_t since, const std::string& under, double timeout) const;

private:
    const ChangeJournal& m_journal;
};

}  // namespace dravik
