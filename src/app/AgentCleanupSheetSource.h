#pragma once

#include <memory>

#include "screens/cleanup/CleanupSheetAgentSource.h"

namespace dravik {

class AgentBridge;

// The review sheet's view of the agent bridge: the note of the proposal
// that produced a plan, and who waits behind the review.
//
// Threads: main thread only, like the bridge.
class AgentCleanupSheetSource final : public CleanupSheetAgentSource {
public:
    explicit AgentCleanupSheetSource(std::shared_ptr<AgentBridge> bridge);

    CleanupSheetAgentValues values(const Uuid& planID) const override;
    Observation observe(std::function<void()> changed) override;

private:
    std::shared_ptr<AgentBridge> m_bridge;
};

}  // namespace dravik
