#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapSnapshotStream.h"
#include "diskmap/DiskScanPace.h"

namespace dravik {

// Relays the snapshots of one whole-disk scan from a thread of its own to
// the map session's scan task, keeping only the newest snapshot that waits:
// a slow consumer skips intermediate snapshots instead of queueing them, and
// the last one of the scan is always delivered. A source that can't start,
// or a scan that fails, ends the feed with the reason. One feed per scan,
// read by one consumer.
class DiskMapSnapshotFeed {
public:
    using Source = std::function<DiskMapSnapshotStream(const std::string& rootPath)>;

    // Starts relaying at once: the source is called on the relay's thread,
    // with `pace` bound as the current pace around that call only; the thread
    // runs at lowered priority unless the pace is user-initiated.
    DiskMapSnapshotFeed(std::string rootPath, DiskScanPace pace, Source snapshots);
    // Cancels, then waits for the relay's thread (which stops the scan's
    // stream and waits for the scan to wind down).
    ~DiskMapSnapshotFeed();
    DiskMapSnapshotFeed(const DiskMapSnapshotFeed&) = delete;
    DiskMapSnapshotFeed& operator=(const DiskMapSnapshotFeed&) = delete;

    // The next snapshot, waiting for one; nothing once the relayed stream has
    // ended or the feed was cancelled.
    std::optional<DiskMapInventorySnapshot> next();
    // Once next() gave nothing: why the scan failed; none when it ran to its
    // end or the feed was cancelled.
    std::optional<std::string> failure() const;
    // Any thread: stops relaying and ends the relayed stream at once, dropping
    // a snapshot that still waits.
    void cancel();

private:
    // What the relay's thread and the consumer share.
    struct Slot {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<DiskMapInventorySnapshot> newest;  // guarded by mutex
        bool finished = false;                           // guarded by mutex
        std::optional<std::string> failure;              // guarded by mutex
    };

    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
    std::jthread m_task;
};

}  // namespace dravik
