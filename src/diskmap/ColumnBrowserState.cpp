/*
 * Decides how the columns change with the selected path, and delays dropping closed columns until
 * their slide has had time to run.
 */
#include "diskmap/ColumnBrowserState.h"

#include <algorithm>

namespace dravik {

ColumnBrowserState::ColumnBrowserState(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock,
                                       std::function<void()> closed)
    : m_executor(std::move(executor)), m_clock(std::move(clock)), m_closed(std::move(closed)) {}

ColumnBrowserState::PathChange ColumnBrowserState::pathChanged(const std::vector<std::string>& oldIDs,
                                                               const std::vector<std::string>& newIDs,
                                                               bool reduceMotion) {
    // A close still pending would later overwrite m_openIDs with an outdated path.
    m_closing.cancel();
    // True when the new path is a shorter beginning of the open one: a, b after a, b, c slides
    // out, but a alone closes at once.
    const bool slidesOut = newIDs.size() > 1 && newIDs.size() < m_openIDs.size() &&
                           std::equal(newIDs.begin(), newIDs.end(), m_openIDs.begin()) && !reduceMotion;
    if (slidesOut) {
        m_closing = MainThreadAlarm::after(m_executor, m_clock, kCloseDelay, [this, ids = newIDs] {
            m_openIDs = ids;
            if (m_closed) m_closed();
        });
        return {newIDs.back(), Animation::slide, true};
    }
    m_openIDs = newIDs;
    if (newIDs == oldIDs || newIDs.empty()) return {};
    return {newIDs.back(), reduceMotion ? Animation::none : Animation::slide, false};
}

// Returns whether the value changed, so a caller can skip needless updates.
bool ColumnBrowserState::setLeadingColumn(int column) {
    if (m_leadingColumn == column) return false;
    m_leadingColumn = column;
    return true;
}

}  // namespace dravik
