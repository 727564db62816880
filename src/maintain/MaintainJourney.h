#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <variant>

#include "core/MaintainModePreferences.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"

namespace dravik {

// Where Maintain Mode's routine stands and when its next check happens, as
// the Maintain page says it. Plain values; the rules that choose them are
// the page presentation's.
struct MaintainJourneyPresentation {
    enum class State {
        externalVolume,
        disconnected,
        working,
        waiting,
        chooseCategories,
        off,
        pending,
        needsNotifications,
        active
    };

    struct NextCheck {
        enum class Kind { scheduled, off, paused, checking, afterCurrentTask, afterPendingCleanup, due };
        Kind kind = Kind::due;
        Date date;  // only for `scheduled`

        static NextCheck scheduled(Date at) { return {Kind::scheduled, at}; }
        static NextCheck of(Kind kind) { return {kind, Date()}; }
        bool operator==(const NextCheck& other) const {
            return kind == other.kind && (kind != Kind::scheduled || date == other.date);
        }
    };

    State state = State::active;
    NextCheck nextCheck;

    // The next check in words: the date and short time when scheduled, else a fixed text.
    std::string nextCheckDetail() const;

    bool operator==(const MaintainJourneyPresentation&) const = default;
};

// What the latest scan of the shown volume holds in the chosen Maintain
// categories, leaving out the paths the person kept.
struct MaintainJourneyFindings {
    enum class Status { noScan, stale, incomplete, current };

    Status status = Status::noScan;
    std::int64_t itemCount = 0;
    std::int64_t totalBytes = 0;

    // A scan older than this many seconds is stale.
    static constexpr double kFreshSeconds = 86'400;

    // `keptPaths` must outlive the call only.
    static MaintainJourneyFindings make(const ScanSnapshot& snapshot, const std::string& volumeID,
                                        const std::set<MaintainModeCategory>& categories,
                                        const std::set<std::string>& keptPaths, Date now);
};

}  // namespace dravik
