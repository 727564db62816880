#pragma once

#include <optional>

#include "platform/Uuid.h"

namespace dravik {

// Why a scan runs. Maintain Mode starts its scans with its own purposes;
// an execution scan carries the proposal it is carrying out.
struct ScanPurpose {
    enum class Kind { manual, makeRoom, maintainEvaluation, maintainExecution };

    Kind kind = Kind::manual;
    std::optional<Uuid> proposalID;  // only with maintainExecution

    static ScanPurpose manual() { return {}; }
    static ScanPurpose makeRoom() { return {Kind::makeRoom, std::nullopt}; }
    static ScanPurpose maintainEvaluation() { return {Kind::maintainEvaluation, std::nullopt}; }
    static ScanPurpose maintainExecution(Uuid proposal) { return {Kind::maintainExecution, proposal}; }

    bool isMaintain() const { return kind == Kind::maintainEvaluation || kind == Kind::maintainExecution; }
    bool operator==(const ScanPurpose&) const = default;
};

}  // namespace dravik
