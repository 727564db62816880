#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devtools/ProtectedSpaceMeasurement.h"
#include "diskmap/RecordedDiskMapMove.h"
#include "platform/Date.h"
#include "platform/UserDefaults.h"

namespace dravik {

// The two user-defaults values of the map session: data holding compact
// JSON arrays, keys in field order, dates as seconds since 2001 in their
// shortest round-trip form. A value that is missing, not data, not JSON or
// of the wrong shape reads as an empty list and stays stored until the next
// write; a list that cannot be encoded leaves the stored value as it was.
namespace DiskMapSessionStorage {

inline constexpr const char* kRecordedMovesKey = "diskMapRecordedMoves";
inline constexpr const char* kProtectedSpaceKey = "diskMapProtectedSpace";
// Measurements this old or older are not read back.
inline constexpr double kProtectedSpaceLifetime = 2'592'000;

// Every stored move, whole and unpruned.
std::vector<RecordedDiskMapMove> loadRecordedMoves(const UserDefaults& defaults);
// The stored measurements, in order, without those measured
// kProtectedSpaceLifetime seconds or more before `now`.
std::vector<ProtectedSpaceMeasurement> loadProtectedSpace(const UserDefaults& defaults, Date now);

// Nothing when the list cannot be encoded (a date that is not a number).
std::optional<std::string> encode(const std::vector<RecordedDiskMapMove>& moves);
std::optional<std::string> encode(const std::vector<ProtectedSpaceMeasurement>& measurements);

// False, with nothing written, when the list cannot be encoded.
bool saveRecordedMoves(UserDefaults& defaults, const std::vector<RecordedDiskMapMove>& moves);
bool saveProtectedSpace(UserDefaults& defaults, const std::vector<ProtectedSpaceMeasurement>& measurements);

}  // namespace DiskMapSessionStorage
}  // namespace dravik
