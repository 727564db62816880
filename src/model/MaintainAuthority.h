#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/CleanupPlan.h"
#include "core/MaintainModePreferences.h"
#include "model/MaintainWithholding.h"

namespace dravik {

// What Maintain Mode's automatic cleanup may still move, as the main thread
// last published it: the authorization generation, whether Maintain Mode is
// on and cleans up by itself, the person's keep choices and exclusions, and
// whether what it put in the Trash may be removed for good.
//
// Threads: update() runs on the main thread after every change of the
// Maintain settings and of the generation; refusal() is asked on the
// cleanup's own thread just before each item moves and never waits for the
// main thread. One mutex guards the pointer to the current state; the state
// itself is never changed once published.
class MaintainAuthority {
public:
    struct State {
        std::uint64_t generation = 0;
        bool enabled = false;
        MaintainModeOperation operation = MaintainModeOperation::remindersOnly;
        MaintainWithholdingTest withheld;  // empty: nothing is withheld
        bool permanentlyRemoveStagedItems = false;
    };

    static constexpr const char* kTurnedOff = "Automatic cleanup was turned off before this item was moved.";
    static constexpr const char* kKept = "You chose to keep this, so Maintain Mode left it alone.";

    // Why a cleanup started under `startedUnder` must leave `item` where it
    // is, given `state`; none when it may move. The generation is asked first.
    static std::optional<std::string> refusal(const State& state, const CleanupPlanItem& item,
                                              std::uint64_t startedUnder);

    void update(State state);
    std::optional<std::string> refusal(const CleanupPlanItem& item, std::uint64_t startedUnder) const;
    // Whether a final removal started under `startedUnder` may remove its
    // next item: the generation unchanged, Maintain Mode on and final removal
    // allowed. Asked on the removal's own thread; never waits for the main thread.
    bool removalAllowed(std::uint64_t startedUnder) const;

private:
    std::shared_ptr<const State> current() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<const State> m_state = std::make_shared<const State>();
};

}  // namespace dravik
