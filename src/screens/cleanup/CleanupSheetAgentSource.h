#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/ReviewReasonNote.h"
#include "platform/Uuid.h"

namespace dravik {

// What the review sheet shows of the agent's side, as plain values: the
// screens never include the agent. The composition root answers over the
// agent bridge.
struct CleanupSheetAgentValues {
    // The proposal whose review made the plan.
    struct Proposal {
        ReviewReasonNote note;
        // The agent asked to free the space at once.
        bool freeSpaceNow = false;
        // The client's display name ("Claude Code", "An AI agent", …).
        std::string clientName;

        bool operator==(const Proposal&) const = default;
    };

    std::optional<Proposal> proposal;
    // The display name of the client of each proposal waiting behind this
    // review, in queue order (one entry per proposal, names may repeat).
    std::vector<std::string> waitingClientNames;

    bool operator==(const CleanupSheetAgentValues&) const = default;
};

// Main thread only.
class CleanupSheetAgentSource {
public:
    virtual ~CleanupSheetAgentSource() = default;
    virtual CleanupSheetAgentValues values(const Uuid& planID) const = 0;
    // `changed` runs after the values changed, until the observation ends.
    [[nodiscard]] virtual Observation observe(std::function<void()> changed) = 0;
};

// The product's source until agent proposals become reviews: it knows no
// proposal and nothing waits.
class NoAgentProposals final : public CleanupSheetAgentSource {
public:
    CleanupSheetAgentValues values(const Uuid&) const override { return {}; }
    Observation observe(std::function<void()>) override { return Observation(); }
};

}  // namespace dravik
