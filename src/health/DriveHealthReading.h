#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "health/DriveHealth.h"
#include "platform/Date.h"

namespace dravik {

// One stored reading of one drive, as the drive-health history keeps it in
// "drive-health-history-v1.json" (an array, oldest first). The application
// writes that file; the agent server reads it with the same coding.
struct DriveHealthReading {
    std::string driveID;
    Date capturedAt;
    DriveHealth::Status status = DriveHealth::Status::unreported;
    std::optional<std::int64_t> powerOnHours;
    std::optional<std::int64_t> lifeUsedPercent;
    std::optional<std::int64_t> bytesWritten;
    std::optional<std::int64_t> bytesRead;
    std::optional<std::int64_t> temperatureCelsius;
    std::optional<std::int64_t> availableSparePercent;
    std::optional<std::int64_t> mediaErrors;
    std::optional<std::int64_t> unsafeShutdowns;
    std::optional<std::int64_t> reallocatedSectors;
    std::optional<std::int64_t> pendingSectors;
    std::optional<std::int64_t> uncorrectableSectors;
    // A warning's key and its count; flag warnings ("Running too hot", ...)
    // are stored with 0, counted ones ("mediaErrors", ...) with their count.
    std::map<std::string, std::int64_t> warnings;

    // The reading of `health` taken at `at`: its verdict, its counters, the
    // three sector counts of the first ATA attribute with each id, and one
    // entry per warning (a key given twice keeps the larger value).
    static DriveHealthReading capture(std::string driveID, const DriveHealth& health, Date at);
    // The key under which `warning` is stored in `warnings`.
    static std::string warningKey(const DriveHealth::Warning& warning);
    // Whether `warning` is stored with its count ("mediaErrors", ...).
    static bool isCounted(const DriveHealth::Warning& warning);

    bool operator==(const DriveHealthReading&) const = default;
};

// "driveID", "capturedAt", "status" and "warnings" are required; the
// counters are left out when absent.
void to_json(Json& j, const DriveHealthReading& reading);
void from_json(const Json& j, DriveHealthReading& reading);

namespace DriveHealthHistoryFile {
inline constexpr const char* kFileName = "drive-health-history-v1.json";
// No history file is read beyond this size: a larger one counts as unreadable.
inline constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// The readings of the file in `folder`, in stored order; nothing when it is
// missing, cannot be read, is too large or any reading fails to decode.
// Reads only.
std::optional<std::vector<DriveHealthReading>> read(const std::string& folder);
// The same, but telling a missing file (nothing) from one that cannot be
// read or decoded (throws).
std::optional<std::vector<DriveHealthReading>> readOrThrow(const std::string& folder);
}  // namespace DriveHealthHistoryFile

namespace json {
template <>
struct EnumTraits<DriveHealth::Status> {
    static constexpr std::array cases{
        std::pair{DriveHealth::Status::verified, std::string_view("verified")},
        std::pair{DriveHealth::Status::failing, std::string_view("failing")},
        std::pair{DriveHealth::Status::unreported, std::string_view("unreported")},
    };
};
}  // namespace json

}  // namespace dravik
