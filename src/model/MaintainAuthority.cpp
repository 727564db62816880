/*
 * Decides, from one published state, whether automatic work may touch its next item. The main
 * thread replaces the whole state through update(), and worker threads take a shared pointer to it
 * and judge without holding the lock. Until the first update the default state is off, so both
 * questions are answered with a refusal.
 */
#include "model/MaintainAuthority.h"

namespace dravik {

std::optional<std::string> MaintainAuthority::refusal(const State& state, const CleanupPlanItem& item,
                                                      std::uint64_t startedUnder) {
    // Work started under 7 is refused once the generation is 8, even if Maintain Mode is on again.
    if (state.generation != startedUnder || !state.enabled ||
        state.operation != MaintainModeOperation::automaticAfterNotice)
        return kTurnedOff;
    // The first test matters: calling an empty std::function throws.
    if (state.withheld && state.withheld(item.path, item.category)) return kKept;
    return std::nullopt;
}

void MaintainAuthority::update(State state) {
    auto published = std::make_shared<const State>(std::move(state));
    std::lock_guard lock(m_mutex);
    m_state = std::move(published);
}

std::shared_ptr<const MaintainAuthority::State> MaintainAuthority::current() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<std::string> MaintainAuthority::refusal(const CleanupPlanItem& item, std::uint64_t startedUnder) const {
    return refusal(*current(), item, startedUnder);
}

bool MaintainAuthority::removalAllowed(std::uint64_t startedUnder) const {
    // Taken once, so all three conditions come from the same publication. Unlike refusal(), this
    // does not look at the operation.
    const std::shared_ptr<const State> state = current();
    return state->generation == startedUnder && state->enabled && state->permanentlyRemoveStagedItems;
}

}  // namespace dravik
