#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/Date.h"
#include "storage/CapacitySample.h"

namespace dravik {

// How long a volume's free space lasts at the pace it has been filling,
// before it drops to the low-space line. A plain value computed afresh from
// capacity readings on every read; nothing of it is stored. A day is 86,400
// seconds; days fall on the person's calendar in the current time zone.
struct DiskRunway {
    // Not enough readings yet; when known, the moment a first forecast can
    // be expected.
    struct Learning {
        std::optional<Date> readyAround;
        bool operator==(const Learning&) const = default;
    };
    // Free space reaches the line in about `days` days (at least 1).
    struct FillingUp {
        std::int64_t days = 1;
        Date lowAround;
        bool operator==(const FillingUp&) const = default;
    };
    // Free space is at or below the line already.
    struct Low {
        bool operator==(const Low&) const = default;
    };
    // Not shrinking, or more than 365 days of room at the current pace.
    struct Steady {
        bool operator==(const Steady&) const = default;
    };
    // The day-to-day rates scatter too much to see a pace.
    struct Unsteady {
        bool operator==(const Unsteady&) const = default;
    };
    using State = std::variant<Learning, FillingUp, Low, Steady, Unsteady>;

    State state = Learning{};
    std::int64_t available = 0;     // free bytes of the newest usable reading
    std::int64_t lowSpaceLine = 0;  // min(total / 10, 20,000,000,000)
    // Growth of used bytes a day (positive: filling); absent while learning
    // and when unsteady.
    std::optional<std::int64_t> paceBytesPerDay;
    double observedDays = 0;     // time covered by the counted steps
    int observedStretches = 0;   // counted day-to-day steps
    int cleanupCount = 0;        // steps left out as cleanups
    std::int64_t cleanupBytes = 0;  // fall of used bytes in those steps
    std::vector<CapacitySample> history;  // the daily readings of the 30-day window, oldest first

    // The forecast of the volume of the newest usable reading. The samples
    // may come in any order and may hold other volumes' readings.
    static DiskRunway forecast(const std::vector<CapacitySample>& samples, Date now);

    // Bytes to free for about a month of room, in steps of 5,000,000,000;
    // only while low or running low within 29 days.
    std::optional<std::int64_t> monthGoalBytes() const;
    // Days of room that freeing `bytes` buys at the current pace; only with
    // a pace of at least 100,000,000 bytes a day.
    std::optional<std::int64_t> daysBought(std::int64_t bytes) const;

    bool operator==(const DiskRunway&) const = default;
};

}  // namespace dravik
