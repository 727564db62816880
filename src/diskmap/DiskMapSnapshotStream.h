#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskScanCancellation.h"

namespace dravik {

// The snapshots of one running whole-disk scan, read by one consumer. Only
// the newest four undelivered snapshots are kept: a consumer that falls
// behind loses older ones and always gets the newest state. When the
// consumer stops (cancel(), or dropping the stream) the scan's cancellation
// flag is set and nothing more is delivered. A scan that fails ends the
// stream with its reason (failure()) after what it delivered before, so a
// consumer never takes a broken scan for a finished one.
class DiskMapSnapshotStream {
public:
    static constexpr std::size_t kBufferedSnapshots = 4;

    // What the producing thread and the consumer share.
    class Channel {
    public:
        explicit Channel(std::shared_ptr<DiskScanCancellation> cancellation)
            : m_cancellation(std::move(cancellation)) {}

        // Any thread; dropped once the stream has ended or its consumer stopped.
        void yield(DiskMapInventorySnapshot snapshot);
        // The producer is done: the consumer gets what is buffered, then the end.
        void finish();
        // The producer failed: as finish(), with the reason kept for failure().
        void fail(std::string reason);
        // The consumer stops: the scan is cancelled, the buffer dropped.
        void stop();
        std::optional<DiskMapInventorySnapshot> next();
        std::optional<std::string> failure() const;
        const DiskScanCancellation& cancellation() const { return *m_cancellation; }

    private:
        const std::shared_ptr<DiskScanCancellation> m_cancellation;
        mutable std::mutex m_mutex;
        std::condition_variable m_changed;
        std::deque<DiskMapInventorySnapshot> m_buffer;  // guarded by m_mutex
        bool m_finished = false;                        // guarded by m_mutex
        bool m_stopped = false;                         // guarded by m_mutex
        std::optional<std::string> m_failure;           // guarded by m_mutex
    };

    // Starts `produce(channel)` on a thread of its own at once; the thread
    // finishes the channel when `produce` returns, and fails it with the
    // exception's description when it throws.
    explicit DiskMapSnapshotStream(std::function<void(Channel&)> produce);
    DiskMapSnapshotStream(DiskMapSnapshotStream&&) = default;
    DiskMapSnapshotStream& operator=(DiskMapSnapshotStream&&) = delete;
    // Stops the stream and waits for its thread, which ends at the scan's
    // next cancellation check (after writing its last checkpoint).
    ~DiskMapSnapshotStream();

    // The next snapshot, waiting for one; nothing once the stream has ended.
    std::optional<DiskMapInventorySnapshot> next();
    // Once next() gave nothing: why the scan failed; none when it ran to its
    // end or the consumer stopped it.
    std::optional<std::string> failure() const { return m_channel->failure(); }
    // The consumer stops without waiting for the scan to wind down.
    void cancel();

private:
    std::shared_ptr<Channel> m_channel;
    std::thread m_thread;
};

}  // namespace dravik
