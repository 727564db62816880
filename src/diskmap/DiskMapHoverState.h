#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/Observable.h"

namespace dravik {

// The map node under the pointer, shared by the chart, the browser and its
// rows. A change reaches the whole-id observers, and of the per-id
// observers only those of the id that lost and the id that gained the
// hover, so a row re-renders only when its own flag flips.
// Main thread only.
class DiskMapHoverState {
public:
    DiskMapHoverState() = default;
    DiskMapHoverState(const DiskMapHoverState&) = delete;
    DiskMapHoverState& operator=(const DiskMapHoverState&) = delete;

    const Observable<std::optional<std::string>>& nodeID() const { return m_nodeID; }

    // Publishes only a real change.
    void set(std::optional<std::string> id);
    // Clears the hover only while `id` is the hovered node.
    void clear(const std::string& ifMatching);
    // Tells `changed` the flag "`id` is hovered" each time it flips.
    [[nodiscard]] Observation observeHover(const std::string& id, std::function<void(bool)> changed) const;

private:
    void tell(const std::string& id, bool hovered);

    Observable<std::optional<std::string>> m_nodeID;
    mutable std::multimap<std::string, std::pair<std::uint64_t, std::function<void(bool)>>> m_observers;
    mutable std::uint64_t m_lastID = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace dravik
