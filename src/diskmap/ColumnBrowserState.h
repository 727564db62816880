#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

// The column browser's own state: the ids of the columns it shows, which
// run ahead of the path while closed columns slide out, and the leading
// column measured from the scroll position.
//
// Threads: main thread only. Going back to an ancestor (not the root)
// keeps the closed columns for 0.3 s on the continuous clock through a
// MainThreadAlarm; the next path change and the destructor cancel it, so a
// late close never overwrites newer ids nor reaches a destroyed browser.
class ColumnBrowserState {
public:
    static constexpr double kCloseDelay = 0.3;

    enum class Animation { none, slide };
    // What a path change asks of the scroller.
    struct PathChange {
        std::optional<std::string> scrollTo;  // the column aligned to the trailing edge
        Animation animation = Animation::none;
        bool keepsClosedColumns = false;  // dropped kCloseDelay later
        bool operator==(const PathChange&) const = default;
    };

    // `closed` runs (on the main thread) when the delayed close drops columns.
    ColumnBrowserState(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock,
                       std::function<void()> closed = {});
    ColumnBrowserState(const ColumnBrowserState&) = delete;
    ColumnBrowserState& operator=(const ColumnBrowserState&) = delete;

    // The path's ids changed from `oldIDs` to `newIDs` (equal when the
    // browser first comes on screen).
    PathChange pathChanged(const std::vector<std::string>& oldIDs, const std::vector<std::string>& newIDs,
                           bool reduceMotion);
    const std::vector<std::string>& openIDs() const { return m_openIDs; }
    bool isClosing() const { return m_closing.isPending(); }

    std::optional<int> leadingColumn() const { return m_leadingColumn; }
    // Stores a measured leading column; true when it changed.
    bool setLeadingColumn(int column);
    // The column width changed: the scroller starts again at its trailing end.
    void forgetLeadingColumn() { m_leadingColumn.reset(); }

private:
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_closed;
    std::vector<std::string> m_openIDs;
    std::optional<int> m_leadingColumn;
    MainThreadAlarm m_closing;  // last: cancelled first on destruction
};

}  // namespace dravik
