#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// The life of one agent cleanup proposal, "proposals/<id>.json": written by
// the application as the review goes on, read by the MCP side for the agent.
struct AgentProposal {
    // The first five are open; the rest are settled for good.
    enum class State { queued, preparing, scanning, awaitingReview, moving, completed, declined, rejected, failed, expired, interrupted };

    struct Item {
        std::string path;
        std::string name;
        std::int64_t bytes = 0;
        std::string safety;    // the item's safety level: "safe", "review" or "protected"
        std::string category;  // the raw name of its scan category

        bool operator==(const Item&) const = default;
    };

    // In "skipped" the path the agent named; in "failures" the display name
    // of the item that did not move.
    struct Skipped {
        std::string path;
        std::string reason;

        bool operator==(const Skipped&) const = default;
    };

    Uuid id;  // the propose request's id
    Date createdAt;
    Date updatedAt;
    std::optional<std::string> client;
    std::string reason;
    std::vector<std::string> requestedPaths;
    State state = State::preparing;
    std::string message;
    std::optional<std::string> volumeName;
    std::optional<Uuid> planID;
    std::vector<Item> included;
    std::vector<Skipped> skipped;
    std::optional<std::int64_t> expectedBytes;
    std::optional<Uuid> receiptID;
    std::optional<std::int64_t> movedBytes;
    std::optional<std::int64_t> movedItemCount;
    std::optional<std::vector<Skipped>> failures;
    std::optional<std::int32_t> ownerPID;
    std::optional<std::int64_t> ownerStart;  // the owner's start time (ProcessTable::startTime)
    std::optional<std::vector<std::string>> requestedSuggestions;
    std::optional<std::int64_t> queuePosition;
    std::optional<std::string> waitingBehind;
    std::optional<bool> freeSpaceNow;
    std::optional<std::int64_t> requestedFreeUpBytes;

    static bool isSettled(State state) { return state >= State::completed; }
    bool isSettled() const { return isSettled(state); }

    // Records the receipt of the proposal's cleanup: completed, with what
    // moved and what did not.
    void complete(const CleanupRecord& receipt, Date now);

    // The proposal as it stands once its owning instance is gone: a settled
    // one unchanged; moving completed by the first receipt of its plan, else
    // interrupted; any other open state expired. The proposal itself stays.
    AgentProposal settled(const std::vector<CleanupRecord>& receipts, Date now) const;

    bool operator==(const AgentProposal&) const = default;
};

void to_json(Json& j, const AgentProposal::Item& item);
void from_json(const Json& j, AgentProposal::Item& item);
void to_json(Json& j, const AgentProposal::Skipped& skipped);
void from_json(const Json& j, AgentProposal::Skipped& skipped);
void to_json(Json& j, const AgentProposal& proposal);
void from_json(const Json& j, AgentProposal& proposal);

}  // namespace dravik

namespace dravik::json {
template <>
struct EnumTraits<AgentProposal::State> {
    using S = AgentProposal::State;
    static constexpr std::array cases{
        std::pair{S::queued, std::string_view("queued")},
        std::pair{S::preparing, std::string_view("preparing")},
        std::pair{S::scanning, std::string_view("scanning")},
        std::pair{S::awaitingReview, std::string_view("awaiting_review")},
        std::pair{S::moving, std::string_view("moving")},
        std::pair{S::completed, std::string_view("completed")},
        std::pair{S::declined, std::string_view("declined")},
        std::pair{S::rejected, std::string_view("rejected")},
        std::pair{S::failed, std::string_view("failed")},
        std::pair{S::expired, std::string_view("expired")},
        std::pair{S::interrupted, std::string_view("interrupted")},
    };
};
}  // namespace dravik::json
