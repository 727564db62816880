#include "diskmap/DiskMapSnapshotFeed.h"

#include <exception>
#include <stop_token>

#include "platform/ThreadPriority.h"

namespace dravik {

DiskMapSnapshotFeed::DiskMapSnapshotFeed(std::string rootPath, DiskScanPace pace, Source snapshots) {
    // The thread holds the slot, never the feed, so releasing the feed ends it.
    m_task = std::jthread([slot = m_slot, rootPath = std::move(rootPath), pace,
                           snapshots = std::move(snapshots)](std::stop_token stop) {
        // A failure counts only while the feed is still read: after a cancel it is nobody's.
        auto finish = [&](std::optional<std::string> failure = std::nullopt) {
            std::lock_guard guard(slot->mutex);
            if (!slot->finished) slot->failure = std::move(failure);
            slot->finished = true;
            slot->changed.notify_all();
        };
        if (stop.stop_requested()) {
            finish();
            return;
        }
        if (pace.qos != DiskScanQualityOfService::userInitiated) ThreadPriority::lowerCurrentThreadForBackgroundWork();
        std::optional<DiskMapSnapshotStream> stream;
        try {
            DiskScanPaceBinding binding(pace);
            stream.emplace(snapshots(rootPath));
        } catch (const std::exception& error) {
            finish(error.what());
            return;
        }
        {
            // A cancellation wakes the read below; the callback ends before
            // the stream is destroyed.
            std::stop_callback onStop(stop, [&] { stream->cancel(); });
            while (!stop.stop_requested()) {
                auto snapshot = stream->next();
                if (!snapshot || stop.stop_requested()) break;
                std::lock_guard guard(slot->mutex);
                if (slot->finished) break;
                slot->newest = std::move(*snapshot);  // an older one still waiting is dropped
                slot->changed.notify_all();
            }
        }
        finish(stop.stop_requested() ? std::nullopt : stream->failure());
    });
}

DiskMapSnapshotFeed::~DiskMapSnapshotFeed() {
    cancel();
    if (m_task.joinable()) m_task.join();
}

std::optional<DiskMapInventorySnapshot> DiskMapSnapshotFeed::next() {
    std::unique_lock lock(m_slot->mutex);
    m_slot->changed.wait(lock, [&] { return m_slot->newest.has_value() || m_slot->finished; });
    if (!m_slot->newest) return std::nullopt;
    std::optional<DiskMapInventorySnapshot> snapshot = std::move(m_slot->newest);
    m_slot->newest.reset();
    return snapshot;
}

std::optional<std::string> DiskMapSnapshotFeed::failure() const {
    std::lock_guard guard(m_slot->mutex);
    return m_slot->failure;
}

void DiskMapSnapshotFeed::cancel() {
    m_task.request_stop();
    std::lock_guard guard(m_slot->mutex);
    m_slot->finished = true;
    m_slot->newest.reset();
    m_slot->changed.notify_all();
}

}  // namespace dravik
