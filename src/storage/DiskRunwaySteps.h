#pragma once

// The steps of DiskRunway::forecast, apart so that tests can reach them.
// Readings are handled through pointers into the caller's list: the model
// hands over thousands of readings on every read of its forecast, and only
// the month's daily readings are copied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/CapacitySample.h"

namespace dravik::DiskRunwaySteps {

using ReadingSpan = std::span<const CapacitySample* const>;

// max(0, total - available).
std::int64_t usedBytes(const CapacitySample& sample);

// The newest readings that share the newest one's volume and whose totals
// lie within 67,108,864 bytes of its total, oldest first: the tail of
// `sorted` (usable readings, oldest first) that ends at the first one that
// fails, walking back. A replaced or resized volume thus starts over.
ReadingSpan consistentRun(ReadingSpan sorted);

// One reading a calendar day, oldest first: the one with the least used
// bytes, the later one on a tie.
std::vector<CapacitySample> dailyReadings(ReadingSpan readings);

// Whether the fall of used bytes from reading i - 1 to reading i is a
// cleanup: it goes clearly below the three readings before (by half the
// fall) and holds on the next reading, when there is one.
bool isCleanup(std::size_t i, const std::vector<CapacitySample>& readings);

// Whether twice the standard error of the rates exceeds the pace.
bool isUnsteady(const std::vector<double>& rates, std::int64_t pace);

}  // namespace dravik::DiskRunwaySteps
