/*
 * Hands snapshots from a producing thread to one consumer through a channel that both sides own
 * jointly. The producer yields until it finishes or fails, while the consumer blocks in next()
 * until a snapshot or the end arrives. Either side's ending also sets the shared cancellation,
 * always after the channel's mutex is released.
 */
#include "diskmap/DiskMapSnapshotStream.h"

#include <exception>

namespace dravik {

void DiskMapSnapshotStream::Channel::yield(DiskMapInventorySnapshot snapshot) {
    std::lock_guard guard(m_mutex);
    if (m_finished || m_stopped) return;
    m_buffer.push_back(std::move(snapshot));
    // With 1 to 4 waiting, a fifth snapshot makes the size 5, so 1 is dropped and 2 to 5 remain.
    if (m_buffer.size() > kBufferedSnapshots) m_buffer.pop_front();
    m_changed.notify_all();
}

void DiskMapSnapshotStream::Channel::finish() {
    {
        std::lock_guard guard(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
    // The stream's end cancels the scan, whatever ended it.
    m_cancellation->cancel();
}

void DiskMapSnapshotStream::Channel::fail(std::string reason) {
    {
        std::lock_guard guard(m_mutex);
        // The reason is stored before finish() sets m_finished, so a consumer that sees the end
        // also finds it. After a stop it is ignored.
        if (!m_finished && !m_stopped) m_failure = std::move(reason);
    }
    finish();
}

std::optional<std::string> DiskMapSnapshotStream::Channel::failure() const {
    std::lock_guard guard(m_mutex);
    return m_failure;
}

void DiskMapSnapshotStream::Channel::stop() {
    {
        std::lock_guard guard(m_mutex);
        m_stopped = true;
        m_buffer.clear();
        m_changed.notify_all();
    }
    m_cancellation->cancel();
}

std::optional<DiskMapInventorySnapshot> DiskMapSnapshotStream::Channel::next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_buffer.empty() || m_finished || m_stopped; });
    // The buffer decides, not the flags: snapshots left at a finish are still delivered, while
    // stop() has emptied it.
    if (m_buffer.empty()) return std::nullopt;
    DiskMapInventorySnapshot snapshot = std::move(m_buffer.front());
    m_buffer.pop_front();
    return snapshot;
}

DiskMapSnapshotStream::DiskMapSnapshotStream(std::function<void(Channel&)> produce)
    : m_channel(std::make_shared<Channel>(std::make_shared<DiskScanCancellation>())) {
    // The thread captures the channel and not `this`, so the stream can be moved while it runs.
    m_thread = std::thread([channel = m_channel, produce = std::move(produce)] {
        try {
            produce(*channel);
        } catch (const std::exception& error) {
            // A failing service ends the stream without a final snapshot, and says why.
            channel->fail(error.what());
            return;
        }
        channel->finish();
    });
}

DiskMapSnapshotStream::~DiskMapSnapshotStream() {
    if (!m_channel) return;  // moved from
    // Stopping first lets a producer that checks the cancellation return early; otherwise the join
    // would last the whole scan.
    m_channel->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::optional<DiskMapInventorySnapshot> DiskMapSnapshotStream::next() { return m_channel->next(); }

void DiskMapSnapshotStream::cancel() { m_channel->stop(); }

}  // namespace dravik
