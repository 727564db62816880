/*
 * Stores the new hovered id first, then tells the per-id observers of the old id and after them
 * those of the new one, so an observer that asks for the current id already sees the change.
 */
#include "diskmap/DiskMapHoverState.h"

#include <vector>

namespace dravik {

void DiskMapHoverState::set(std::optional<std::string> id) {
    if (id == m_nodeID.value()) return;
    std::optional<std::string> previous = m_nodeID.exchange(std::move(id));
    // Moving from a to b, a hears false and then b hears true; clearing reaches only the old id.
    if (previous) tell(*previous, false);
    if (m_nodeID.value()) tell(*m_nodeID.value(), true);
}

void DiskMapHoverState::clear(const std::string& ifMatching) {
    if (m_nodeID.value() == ifMatching) set(std::nullopt);
}

Observation DiskMapHoverState::observeHover(const std::string& id, std::function<void(bool)> changed) const {
    const std::uint64_t key = ++m_lastID;
    m_observers.emplace(id, std::pair{key, std::move(changed)});
    // The weak pointer lets the handle outlive this object, and the key picks out one entry when
    // several observers share an id.
    return Observation([this, id, key, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired()) return;
        auto [first, last] = m_observers.equal_range(id);
        for (auto it = first; it != last; ++it) {
            if (it->second.first == key) {
                m_observers.erase(it);
                return;
            }
        }
    });
}

void DiskMapHoverState::tell(const std::string& id, bool hovered) {
    // Copied first: an observer may end its own observation while told.
    std::vector<std::function<void(bool)>> observers;
    auto [first, last] = m_observers.equal_range(id);
    for (auto it = first; it != last; ++it) observers.push_back(it->second.second);
    for (const auto& observer : observers) observer(hovered);
}

}  // namespace dravik
