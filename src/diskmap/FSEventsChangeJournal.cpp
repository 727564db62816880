#include "diskmap/FSEventsChangeJournal.h"

#include <chrono>

namespace dravik {

void FSEventsChangeJournal::Collector::finish() {
    m_finished = true;
    m_completion.notify_all();
}

void FSEventsChangeJournal::Collector::receive(const std::optional<std::string>& path, std::uint32_t flags) {
    std::lock_guard guard(m_lock);
    if (m_finished) return;
    if (flags & ChangeJournal::kHistoryDone) {
        finish();
        return;
    }
    constexpr std::uint32_t kUnreliable = ChangeJournal::kUserDropped | ChangeJournal::kKernelDropped |
                                          ChangeJournal::kEventIdsWrapped | ChangeJournal::kRootChanged;
    if (flags & kUnreliable) m_reliable = false;
    if (!path) return;
    std::string p = *path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    if (flags & ChangeJournal::kMustScanSubDirs)
        m_changes.subtrees.insert(std::move(p));
    else
        m_changes.folders.insert(std::move(p));
    if (m_changes.folders.size() + m_changes.subtrees.size() > kMaxPaths) {
        m_reliable = false;
        finish();
    }
}

std::optional<DiskChangeSet> FSEventsChangeJournal::Collector::wait(double timeout) {
    std::unique_lock lock(m_lock);
    const auto limit = std::chrono::duration<double>(timeout > 0 ? timeout : 0);
    if (!m_completion.wait_for(lock, limit, [&] { return m_finished; })) return std::nullopt;
    if (!m_reliable) return std::nullopt;
    return std::move(m_changes);
}

bool FSEventsChangeJournal::Collector::isFinished() const {
    std::lock_guard guard(m_lock);
    return m_finished;
}

std::optional<DiskChangeSet> FSEventsChangeJournal::changedPaths(std::uint64_t since, const std::string& under,
                                                                 double timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    Collector collector;
    const bool started = m_journal.replay(since, under, timeout, [&](const auto& path, std::uint32_t flags) {
        collector.receive(path, flags);
        return !collector.isFinished();
    });
    if (!started) return std::nullopt;
    // The journal returns once the history ended or the time ran out; the
    // wait only collects the answer within what is left of the time-out.
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    return collector.wait(left);
}

}  // namespace dravik
