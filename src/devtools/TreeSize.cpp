#include "devtools/TreeSize.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/Saturating.h"
#include "platform/DirectoryEnumerator.h"

namespace dravik {
namespace {

DirectoryEnumerator::Options physicalWalk() {
    DirectoryEnumerator::Options options;
    options.measuring = true;
    options.staysOnDevice = true;
    return options;
}

// Unreadable folders count nothing and never end the walk.
bool passOver(const std::string&, int) { return true; }

TreeSize::Measured measured(DirectoryEnumerator& walk, TreeSize::IdentitySet& seen, const std::stop_token& stop) {
    TreeSize::Measured result;
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        if (stop.stop_requested()) break;
        if (!entry->status || entry->afterContents) continue;
        const FileStatus& s = *entry->status;
        if (entry->isDirectory()) {
            result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
            continue;
        }
        result.files = saturatingAdd(result.files, 1);
        if (TreeSize::countsAtFirstName(seen, s)) result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
    }
    return result;
}

// The walkers of one measureBoth call. Each folder one of them meets may
// be split off to a queue the others take from while it is short; what a
// walker meets is kept in a batch of its own and counted under the lock.
class MeasuringWalkers {
public:
    MeasuringWalkers(std::uint32_t walk, TreeSize::Sightings& seen, LinkedFiles& linked, Date deadline,
                     const Clock& clock, unsigned threads)
        : m_walk(walk), m_seen(seen), m_linked(linked), m_deadline(deadline), m_clock(clock),
          m_threads(std::max(threads, 1U)) {}

    TreeSize::MeasuredBoth run(const std::string& path) {
        m_waiting.push_back(std::make_unique<DirectoryEnumerator>(path, physicalWalk(), onError()));
        walkUntilDone();
        for (std::jthread& helper : m_helpers) helper.join();
        if (m_failure) std::rethrow_exception(m_failure);
        return m_result;
    }

private:
    struct Met {
        FileSystemIdentity identity;
        std::int64_t bytes = 0;
        std::int64_t links = 0;  // of a file with several names, else 0
        bool folder = false;
    };
    static constexpr std::size_t kBatch = 1024;
    // A walk shares folders out only past this many entries: starting a
    // thread costs more than reading a few hundred entries, and a small
    // folder (a handful of paths an agent measures) is done before one runs.
    static constexpr std::int64_t kAloneUpTo = 256;

    // Every entry read counts toward the deadline check: the ones passed
    // over (unreadable folders, failed entries, second visits) too.
    bool pastDeadline() {
        if (m_stopped.load(std::memory_order_relaxed)) return true;
        if ((m_entries.fetch_add(1, std::memory_order_relaxed) + 1) % TreeSize::deadlineInterval != 0 ||
            m_clock.now() <= m_deadline)
            return false;
        stop();
        return true;
    }

    DirectoryEnumerator::ErrorHandler onError() {
        return [this](const std::string&, int) { return !pastDeadline(); };
    }

    // Seen by the other walkers at their next entry, before the lock is
    // free; taking it then only keeps a walker about to wait from missing
    // the wake-up.
    void stop() {
        m_stopped.store(true);
        { std::lock_guard lock(m_mutex); }
        m_changed.notify_all();
    }

    void walk(DirectoryEnumerator& walk, std::vector<Met>& batch) {
        while (const DirectoryEnumerator::Entry* entry = walk.next()) {
            if (pastDeadline()) break;
            if (!entry->status || entry->afterContents) continue;
            const FileStatus& s = *entry->status;
            const bool folder = entry->isDirectory();
            if (folder && entry->level > 0 && m_threads > 1 &&
                m_entries.load(std::memory_order_relaxed) >= kAloneUpTo &&
                m_waitingCount.load(std::memory_order_relaxed) < m_threads)
                share(walk.splitOff(onError()));
            const bool linkedFile = !folder && s.linkCount >= 2;
            batch.push_back(Met{FileInspection::identity(s), s.allocatedSize,
                                linkedFile ? FileInspection::linkCount(s) : 0, folder});
            if (batch.size() == kBatch) count(batch);
        }
        count(batch);
    }

    void count(std::vector<Met>& batch) {
        std::lock_guard lock(m_mutex);
        for (const Met& met : batch) {
            const TreeSize::Sightings::Met before = m_seen.meet(met.identity, m_walk);
            if (before != TreeSize::Sightings::Met::inThisWalk) {
                m_result.ownBytes = saturatingAdd(m_result.ownBytes, met.bytes);
                if (!met.folder) m_result.files = saturatingAdd(m_result.files, 1);
            }
            if (before == TreeSize::Sightings::Met::never) {
                m_result.newBytes = saturatingAdd(m_result.newBytes, met.bytes);
                if (!met.folder) m_result.newFiles = saturatingAdd(m_result.newFiles, 1);
            }
            if (met.links != 0) noteLinkedNames(m_linked, met.identity, met.bytes, met.links);
        }
        batch.clear();
    }

    void share(std::unique_ptr<DirectoryEnumerator> part) {
        if (!part) return;
        {
            std::lock_guard lock(m_mutex);
            // Once stopped, the caller may be joining the helpers already.
            if (m_stopped) return;
            m_waiting.push_back(std::move(part));
            m_waitingCount.store(m_waiting.size(), std::memory_order_relaxed);
            if (m_helpers.size() + 1 < m_threads && !m_noMoreHelpers) {
                // Without a thread to spare, the walkers already there take it.
                try {
                    m_helpers.emplace_back([this] { walkUntilDone(); });
                } catch (const std::system_error&) {
                    m_noMoreHelpers = true;
                }
            }
        }
        m_changed.notify_one();
    }

    // Takes walks from the queue until it is empty with no walk left running
    // (or the walkers were stopped). A failure stops them all.
    void walkUntilDone() {
        try {
            std::vector<Met> batch;
            batch.reserve(kBatch);
            for (;;) {
                std::unique_ptr<DirectoryEnumerator> next;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return !m_waiting.empty() || m_running == 0 || m_stopped; });
                    if (m_stopped || m_waiting.empty()) break;
                    next = std::move(m_waiting.front());
                    m_waiting.pop_front();
                    m_waitingCount.store(m_waiting.size(), std::memory_order_relaxed);
                    ++m_running;
                }
                walk(*next, batch);
                next.reset();  // its folders' descriptors go now, not at the end of the call
                bool last = false;
                {
                    std::lock_guard lock(m_mutex);
                    last = --m_running == 0 && m_waiting.empty();
                }
                if (last) m_changed.notify_all();
            }
        } catch (...) {
            // Carried, not hidden: run() throws it once every walker is joined.
            {
                std::lock_guard lock(m_mutex);
                if (!m_failure) m_failure = std::current_exception();
            }
            stop();
        }
    }

    const std::uint32_t m_walk;
    TreeSize::Sightings& m_seen;
    LinkedFiles& m_linked;
    const Date m_deadline;
    const Clock& m_clock;
    const unsigned m_threads;

    std::atomic<std::int64_t> m_entries{0};
    std::atomic<bool> m_stopped{false};
    std::atomic<std::size_t> m_waitingCount{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<DirectoryEnumerator>> m_waiting;
    std::size_t m_running = 0;
    bool m_noMoreHelpers = false;
    TreeSize::MeasuredBoth m_result;
    std::exception_ptr m_failure;
    std::vector<std::jthread> m_helpers;  // last: joined before the rest goes
};

}  // namespace

TreeSize::Measured TreeSize::measure(const std::string& path, IdentitySet& seen, std::stop_token stop) {
    DirectoryEnumerator walk(path, physicalWalk(), passOver);
    return measured(walk, seen, stop);
}

TreeSize::Measured TreeSize::measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                                     std::stop_token stop) {
    DirectoryEnumerator walk(parent, name, physicalWalk(), passOver);
    return measured(walk, seen, stop);
}

std::size_t TreeSize::Sightings::slotOf(const FileSystemIdentity& identity) const {
    // Inode numbers come in runs: mix them so that neighbours spread out.
    std::uint64_t h = identity.fileID * 0x9E3779B97F4A7C15ULL ^ identity.deviceID;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask)
        if (m_slots[i].walk == 0 || m_slots[i].identity == identity) return i;
}

void TreeSize::Sightings::grow() {
    const std::size_t size = m_slots.empty() ? 1024 : m_slots.size() * 2;
    const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    for (const Slot& slot : old)
        if (slot.walk != 0) m_slots[slotOf(slot.identity)] = slot;
}

TreeSize::Sightings::Met TreeSize::Sightings::meet(const FileSystemIdentity& identity, std::uint32_t walk) {
    if ((m_used + 1) * 2 > m_slots.size()) grow();
    Slot& slot = m_slots[slotOf(identity)];
    if (slot.walk == 0) {
        slot = Slot{identity, walk};
        ++m_used;
        return Met::never;
    }
    const Met met = slot.walk == walk ? Met::inThisWalk : Met::inEarlierWalk;
    slot.walk = walk;
    return met;
}

TreeSize::MeasuredBoth TreeSize::measureBoth(const std::string& path, std::uint32_t walkNumber, Sightings& seen,
                                             LinkedFiles& linked, Date deadline, const Clock& clock, unsigned threads) {
    return MeasuringWalkers(walkNumber, seen, linked, deadline, clock, threads).run(path);
}

}  // namespace dravik
